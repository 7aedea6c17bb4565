/*
 * Calls keepSecretsInProcess first, answers options without a display, then creates the Qt
 * application and runs the program.
 */
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Startup.h"
#include "crypto/Secrets.h"

int main(int argc, char** argv) {
    engine::keepSecretsInProcess();
    if (const auto exitCode = handleCommandLine(argc, argv))
        return *exitCode;
    Application app(argc, argv);
    return runLieferanten();
}
