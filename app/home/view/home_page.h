#pragma once

#include <QWidget>

#include <memory>

class HomeBlocProviderView;
class ScopeLinkClient;

// The home shell's route, pushed once the command channel is connected. It creates the one file
// service client from the connection manager's root URL (as it is when the shell opens), hands
// it to the pictures and videos tabs below it, and shows HomeBlocProviderView.
class HomePage : public QWidget {
  Q_OBJECT
 public:
  explicit HomePage(QWidget* parent = nullptr);
  ~HomePage() override;

  const std::shared_ptr<ScopeLinkClient>& client() const { return _client; }
  HomeBlocProviderView* provider() const { return _provider; }

 private:
  std::shared_ptr<ScopeLinkClient> _client;
  HomeBlocProviderView* _provider;
};
