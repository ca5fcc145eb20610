// The service program: registers the modules' start-up procedures, then runs the service in the
// foreground (or installs / removes it with INSTALL / UNINSTALL [SILENT]).

#include <iostream>
#include <string>
#include <vector>

#include "UMobileCameraServer.h"
#include "ULocalization.h"
#include "UMobileCameraServerLibrary.h"
#include "UNativeLibraries.h"
#include "URoamlensService.h"
#include "UServiceApplication.h"

int main(int argc, char** argv) {
  using namespace roamlens;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A mistyped switch must not start the service: nothing is loaded before the arguments are known.
  if (!TServiceApplication::CheckArguments(args, std::cerr)) return TServiceApplication::ArgumentsRefused;
  TServiceApplication::BlockStopSignals();
  LoadNativeLibraries();
  LoadLanguages();
  RegisterLibraryStartupProcedures();

  TRoamlensService service;
  TServiceApplication app;
  app.Name = ServiceName;
  app.DisplayName = ServiceDisplayName;
  app.OnStart = [&service](bool& started) { service.ServiceStart(started); };
  app.OnStop = [&service](bool& stopped) { service.ServiceStop(stopped); };
  return app.Run(args);
}
