#include "app/kit/app_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function of the global namespace, so it is called from here.
static void InitializeKestruneQrc() {
  Q_INIT_RESOURCE(kestrune);
}

namespace kestrune {

void InitializeAppResources() {
  static const bool initialized = [] {
    InitializeKestruneQrc();
    return true;
  }();
  static_cast<void>(initialized);
}

}  // namespace kestrune
