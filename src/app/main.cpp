#include "Application.h"
#include "CommandLine.h"
#include "Startup.h"

int main(int argc, char** argv) {
    if (const auto exitCode = handleCommandLine(argc, argv))
        return *exitCode;
    Application app(argc, argv);
    return runLieferanten();
}
