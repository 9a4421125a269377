#pragma once

class MainWindow;

// Installs the state-machine observer and builds the root of the application.
MainWindow* bootstrap();
