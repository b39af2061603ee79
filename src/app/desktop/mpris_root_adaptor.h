#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>
#include <QStringList>

namespace kestrune {

class MprisService;

// org.mpris.MediaPlayer2 over an MprisService: the program's name, Raise and Quit. There is no
// track list and no full-screen mode. UI thread only; it lives as the service's child.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  explicit MprisRootAdaptor(MprisService& service);

  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  bool HasTrackList() const { return false; }
  QString Identity() const;
  QString DesktopEntry() const;
  // Stream addresses, played without being added to the favorites.
  QStringList SupportedUriSchemes() const {
    return {QStringLiteral("http"), QStringLiteral("https")};
  }
  QStringList SupportedMimeTypes() const { return {QStringLiteral("audio/mpeg")}; }

 public Q_SLOTS:
  void Raise();
  void Quit();

 private:
  MprisService& service_;
};

}  // namespace kestrune
