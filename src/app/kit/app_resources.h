#pragma once

namespace kestrune {

// Registers the compiled-in pictures (":/kestrune/images/..."). The resource file lives in a
// static library, whose unreferenced objects the linker would otherwise drop. Idempotent.
void InitializeAppResources();

}  // namespace kestrune
