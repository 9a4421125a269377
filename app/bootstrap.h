#pragma once

#include <memory>

class App;

// Installs the state-machine observer and creates the application object.
std::unique_ptr<App> bootstrap();
