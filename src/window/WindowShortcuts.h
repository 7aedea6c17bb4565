#pragma once

class Tfmain;

// The window's keyboard commands (Strg+F, Strg+S, Strg+N, Strg+Entf and the
// copy keys), each shown in its button's tooltip. They work from every
// control of the window; only Strg+C stays a field's own copy in the fields.
void installShortcuts(Tfmain& window);
