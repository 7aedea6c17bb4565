#include "Application.h"
#include "CommandLine.h"
#include "Secrets.h"
#include "Startup.h"

int main(int argc, char** argv) {
    engine::keepSecretsInProcess();
    if (const auto exitCode = handleCommandLine(argc, argv))
        return *exitCode;
    Application app(argc, argv);
    return runLieferanten();
}
