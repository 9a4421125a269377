#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class CommonRepository;
class FileRepository;
class HomeBlocProviderView;
class ImageRepository;
class ScopeLinkClient;
class VideoRepository;

// The home shell's route, pushed once the command channel is connected. It creates the one file
// service client from the connection manager's root URL (as it is when the shell opens) and the
// four repositories that share it, each on first use, for every screen below it
// (`HomePage::of(widget)`); then it shows HomeBlocProviderView.
class HomePage : public QWidget {
  Q_OBJECT
 public:
  explicit HomePage(QWidget* parent = nullptr);
  ~HomePage() override;

  const std::shared_ptr<ScopeLinkClient>& client() const { return _client; }
  ImageRepository& imageRepository();
  CommonRepository& commonRepository();
  FileRepository& fileRepository();
  VideoRepository& videoRepository();
  HomeBlocProviderView* provider() const { return _provider; }

  // The home page that holds `widget`, or nullptr.
  static HomePage* of(const QWidget* widget);

 private:
  std::shared_ptr<ScopeLinkClient> _client;
  std::unique_ptr<ImageRepository> _images;
  std::unique_ptr<CommonRepository> _common;
  std::unique_ptr<FileRepository> _files;
  std::unique_ptr<VideoRepository> _videos;
  HomeBlocProviderView* _provider;
};
