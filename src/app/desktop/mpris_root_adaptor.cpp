/*
 * Answers the root interface with fixed names, and hands Raise to the service, which acts at once,
 * and Quit, which the service queues for the event loop.
 */
#include "app/desktop/mpris_root_adaptor.h"

#include "app/desktop/mpris_service.h"

namespace kestrune {

MprisRootAdaptor::MprisRootAdaptor(MprisService& service)
    : QDBusAbstractAdaptor(&service), service_(service) {}

QString MprisRootAdaptor::Identity() const {
  return QStringLiteral("Kestrune");
}

// The name of kestrune.desktop without its extension.
QString MprisRootAdaptor::DesktopEntry() const {
  return QStringLiteral("kestrune");
}

void MprisRootAdaptor::Raise() {
  service_.Raise();
}

void MprisRootAdaptor::Quit() {
  service_.Quit();
}

}  // namespace kestrune
