// The software back-end as a whole, for tests that link it directly.
#pragma once

// Every module of the library back to its state at load (all zero, plain 16-bit span table,
// short-span limit 10), as a fresh load of the library would have it.
void ResetSoftwareBackend();
