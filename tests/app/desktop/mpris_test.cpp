// MPRIS as the desktop uses it: the real program on a private session bus (dbus-run-session),
// playing the test bed's stations, asked over the bus what it plays and told to play, step,
// stop, open an address and quit, all while the start-up box (the directory cannot be reached)
// waits for an OK that never comes.

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "model/settings_store.h"
#include "rerun_inside.h"
#include "test_bed.h"

namespace kestrune {
namespace {

const QString kName = QStringLiteral("org.mpris.MediaPlayer2.kestrune");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Set for the run inside dbus-run-session; without it the bus would be the user's own.
constexpr const char* kPrivateBusMark = "KESTRUNE_TEST_PRIVATE_BUS";

// A value as it came off the bus, with a{sv} maps taken apart.
QVariant Plain(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) {
    return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
  }
  return value;
}

QString Artist(const QVariantMap& metadata) {
  return metadata.value(QStringLiteral("xesam:artist")).toStringList().join(QLatin1Char('|'));
}

}  // namespace

// Keeps the player interface's PropertiesChanged signals, Metadata taken apart.
class PropertiesRecorder : public QObject {
  Q_OBJECT

 public:
  std::vector<QVariantMap> changes;

  bool Saw(const QString& property, const std::function<bool(const QVariant&)>& test) const {
    for (const QVariantMap& change : changes) {
      if (change.contains(property) && test(change.value(property))) {
        return true;
      }
    }
    return false;
  }

 public Q_SLOTS:
  void Changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface != kPlayer) {
      return;
    }
    QVariantMap plain;
    for (auto it = changed.begin(); it != changed.end(); ++it) {
      plain.insert(it.key(), Plain(it.value()));
    }
    changes.push_back(plain);
  }
};

class MprisTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void IntrospectsAsAMediaPlayer();
  void PlaysStepsAndStopsLikeTheWindow();
  void FailedStationIsStoppedWhileItsBoxIsOpen();
  void VolumeIsKeptForTheRun();
  void OpenUriPlaysWithoutAdding();
  void SecondCopyTakesAnInstanceName();
  void QuitClosesAndSaves();

 private:
  QDBusMessage Call(const QString& interface, const QString& method,
                    const QVariantList& arguments = {});
  QVariant Get(const QString& interface, const QString& property);
  QVariantMap Metadata() { return Get(kPlayer, QStringLiteral("Metadata")).toMap(); }
  QString Status() { return Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
  QProcessEnvironment ProgramEnvironment(const QTemporaryDir& runtime) const;
  QStringList TitlesOf(std::string_view path) const;

  QDBusConnection bus_ = QDBusConnection::sessionBus();
  std::unique_ptr<testbed::TestBed> bed_;
  QTemporaryDir dir_;
  QTemporaryDir runtime_;
  QProcess program_;
  QByteArray written_;  // the settings file as the test wrote it
  PropertiesRecorder recorder_;
};

void MprisTest::initTestCase() {
  if (!qEnvironmentVariableIsSet(kPrivateBusMark)) {
    QSKIP("dbus-run-session is missing (package dbus), so there is no private session bus");
  }
  QVERIFY(bus_.isConnected());
  testbed::TestBedConfig config = testbed::PlayAtOnceTestBedConfig();
  std::string error;
  bed_ = testbed::TestBed::Start(config, &error);
  QVERIFY2(bed_ != nullptr, error.c_str());

  WriteSettings(SettingsIn(dir_), {{"Texas Country", bed_->Url("/texas-country")},
                                   {"Chicago Fusion Radio", bed_->Url("/chicago-fusion")},
                                   {"Closing station", bed_->Url("/quirk/close-after")}});
  QFile file(QString::fromStdString(SettingsIn(dir_).string()));
  QVERIFY(file.open(QIODevice::ReadOnly));
  written_ = file.readAll();

  program_.setProcessEnvironment(ProgramEnvironment(runtime_));
  program_.setProcessChannelMode(QProcess::ForwardedChannels);
  program_.start(QStringLiteral(KESTRUNE_BINARY),
                 {QStringLiteral("--settings"), QString::fromStdString(SettingsIn(dir_).string())});
  QVERIFY(program_.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(bus_.interface()->isServiceRegistered(kName).value() ||
                               program_.state() == QProcess::NotRunning,
                           30000);
  QVERIFY(program_.state() == QProcess::Running);
  QVERIFY(bus_.connect(kName, kPath, kProperties, QStringLiteral("PropertiesChanged"), &recorder_,
                       SLOT(Changed(QString, QVariantMap, QStringList))));
  // The refused directory fails the start-up refresh at once; its box is up well within this,
  // and stays up: nothing here ever answers it.
  QTest::qWait(1000);
}

QProcessEnvironment MprisTest::ProgramEnvironment(const QTemporaryDir& runtime) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Nothing listens there: "Can not connect to the server at this moment!" waits for its OK.
  environment.insert(QStringLiteral("KESTRUNE_DIRECTORY"), QStringLiteral("127.0.0.1:1"));
  environment.insert(QStringLiteral("KESTRUNE_AUDIO_SINK"), QStringLiteral("fakesink sync=true"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

void MprisTest::cleanupTestCase() {
  if (program_.state() != QProcess::NotRunning) {
    program_.terminate();
    program_.waitForFinished(30000);
  }
  bed_.reset();
}

QDBusMessage MprisTest::Call(const QString& interface, const QString& method,
                             const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, interface, method);
  call.setArguments(arguments);
  return bus_.call(call);
}

QVariant MprisTest::Get(const QString& interface, const QString& property) {
  const QDBusMessage reply = Call(kProperties, QStringLiteral("Get"), {interface, property});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return {};
  }
  return Plain(reply.arguments().front().value<QDBusVariant>().variant());
}

QStringList MprisTest::TitlesOf(std::string_view path) const {
  QStringList titles;
  for (const testbed::StationConfig& station : bed_->Config().stations) {
    if (station.path == path) {
      for (const std::string& title : station.titles) {
        titles << QString::fromStdString(title);
      }
    }
  }
  return titles;
}

void MprisTest::IntrospectsAsAMediaPlayer() {
  const QDBusMessage reply =
      Call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
  QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
  const QString xml = reply.arguments().front().toString();
  // Every member the desktop uses, with its exact type.
  const char* const expected[] = {
      R"(<interface name="org.mpris.MediaPlayer2">)",
      R"(<property name="Identity" type="s" access="read"/>)",
      R"(<property name="DesktopEntry" type="s" access="read"/>)",
      R"(<property name="CanRaise" type="b" access="read"/>)",
      R"(<property name="CanQuit" type="b" access="read"/>)",
      R"(<property name="HasTrackList" type="b" access="read"/>)",
      R"(<method name="Raise")",
      R"(<method name="Quit")",
      R"(<interface name="org.mpris.MediaPlayer2.Player">)",
      R"(<property name="PlaybackStatus" type="s" access="read"/>)",
      R"(<property name="Metadata" type="a{sv}" access="read">)",
      R"(<property name="CanGoNext" type="b" access="read"/>)",
      R"(<property name="CanGoPrevious" type="b" access="read"/>)",
      R"(<property name="CanSeek" type="b" access="read"/>)",
      R"(<property name="Position" type="x" access="read"/>)",
      R"(<property name="Volume" type="d" access="readwrite"/>)",
      R"(<method name="Seek")",
      R"(<method name="SetPosition")",
      R"(<method name="OpenUri")",
      R"(<method name="Play")",
      R"(<method name="Pause")",
      R"(<method name="PlayPause")",
      R"(<method name="Stop")",
      R"(<method name="Next")",
      R"(<method name="Previous")",
  };
  for (const char* member : expected) {
    QVERIFY2(xml.contains(QString::fromUtf8(member)), member);
  }
  // A stream that cannot seek tells of no seek; no track list, no full screen.
  const char* const absent[] = {"\"Seeked\"", "\"Fullscreen\"", "org.mpris.MediaPlayer2.TrackList"};
  for (const char* member : absent) {
    QVERIFY2(!xml.contains(QString::fromUtf8(member)), member);
  }

  QCOMPARE(Get(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Kestrune"));
  QCOMPARE(Get(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("kestrune"));
  QCOMPARE(Get(kRoot, QStringLiteral("CanRaise")).toBool(), true);
  QCOMPARE(Get(kRoot, QStringLiteral("CanQuit")).toBool(), true);
  QCOMPARE(Get(kRoot, QStringLiteral("HasTrackList")).toBool(), false);
  QCOMPARE(Get(kPlayer, QStringLiteral("CanSeek")).toBool(), false);
  QCOMPARE(Get(kRoot, QStringLiteral("SupportedUriSchemes")).toStringList(),
           (QStringList{QStringLiteral("http"), QStringLiteral("https")}));
  QCOMPARE(Call(kRoot, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);

  // Stopped, on the selected favorite.
  QCOMPARE(Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
  QCOMPARE(Get(kPlayer, QStringLiteral("CanGoNext")).toBool(), true);
  QCOMPARE(Get(kPlayer, QStringLiteral("CanGoPrevious")).toBool(), false);
  const QVariantMap metadata = Metadata();
  QCOMPARE(Artist(metadata), QStringLiteral("Texas Country"));
  QCOMPARE(metadata.value(QStringLiteral("xesam:url")).toString(),
           QString::fromStdString(bed_->Url("/texas-country")));
  // No song yet: the station's name stands for it.
  QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
           QStringLiteral("Texas Country"));
  QCOMPARE(Get(kPlayer, QStringLiteral("Position")).toLongLong(), 0);
  // Seeking is taken and ignored.
  QCOMPARE(Call(kPlayer, QStringLiteral("Seek"), {qlonglong{5000000}}).type(),
           QDBusMessage::ReplyMessage);
  QCOMPARE(Get(kPlayer, QStringLiteral("Position")).toLongLong(), 0);
  // The types a desktop insists on: an object path and a list of strings.
  QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).metaType(),
           QMetaType::fromType<QDBusObjectPath>());
  QCOMPARE(metadata.value(QStringLiteral("xesam:artist")).metaType(),
           QMetaType::fromType<QStringList>());
  const QDBusMessage raw =
      Call(kProperties, QStringLiteral("Get"), {kPlayer, QStringLiteral("Metadata")});
  QCOMPARE(raw.arguments()
               .front()
               .value<QDBusVariant>()
               .variant()
               .value<QDBusArgument>()
               .currentSignature(),
           QStringLiteral("a{sv}"));
}

void MprisTest::PlaysStepsAndStopsLikeTheWindow() {
  const auto status_is = [](const char* status) {
    return [status](const QVariant& value) { return value.toString() == QLatin1String(status); };
  };
  const auto artist_is = [](const char* artist) {
    return
        [artist](const QVariant& value) { return Artist(value.toMap()) == QLatin1String(artist); };
  };
  const auto title_among = [](const QStringList& titles) {
    return [titles](const QVariant& value) {
      return titles.contains(value.toMap().value(QStringLiteral("xesam:title")).toString());
    };
  };

  // PlayPause starts the selected (first) favorite, and the desktop hears of it.
  recorder_.changes.clear();
  QCOMPARE(Call(kPlayer, QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
  QTRY_VERIFY_WITH_TIMEOUT(recorder_.Saw(QStringLiteral("PlaybackStatus"), status_is("Playing")),
                           30000);
  QCOMPARE(Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
  // Then the station's own title, in the signal and in the property.
  const QStringList texas = TitlesOf("/texas-country");
  QTRY_VERIFY_WITH_TIMEOUT(recorder_.Saw(QStringLiteral("Metadata"), title_among(texas)), 30000);
  QVariantMap metadata = Metadata();
  QVERIFY2(texas.contains(metadata.value(QStringLiteral("xesam:title")).toString()),
           qPrintable(metadata.value(QStringLiteral("xesam:title")).toString()));
  QCOMPARE(Artist(metadata), QStringLiteral("Texas Country"));
  // The position counts the time since "Playing...".
  const qlonglong position = Get(kPlayer, QStringLiteral("Position")).toLongLong();
  QVERIFY(position > 0);
  QTRY_VERIFY(Get(kPlayer, QStringLiteral("Position")).toLongLong() > position);

  // Next goes on to the second favorite and plays it, since a station was playing.
  recorder_.changes.clear();
  bed_->ClearRequests();
  Call(kPlayer, QStringLiteral("Next"));
  const QStringList chicago = TitlesOf("/chicago-fusion");
  QTRY_VERIFY_WITH_TIMEOUT(recorder_.Saw(QStringLiteral("Metadata"), title_among(chicago)), 30000);
  QVERIFY(recorder_.Saw(QStringLiteral("Metadata"), artist_is("Chicago Fusion Radio")));
  QCOMPARE(Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
  QCOMPARE(Get(kPlayer, QStringLiteral("CanGoPrevious")).toBool(), true);
  bool asked_for_chicago = false;
  for (const testbed::RecordedRequest& request : bed_->Requests()) {
    asked_for_chicago |= request.path == "/chicago-fusion";
  }
  QVERIFY(asked_for_chicago);

  // Stop stops; the song goes, the station stays.
  recorder_.changes.clear();
  Call(kPlayer, QStringLiteral("Stop"));
  QTRY_VERIFY_WITH_TIMEOUT(recorder_.Saw(QStringLiteral("PlaybackStatus"), status_is("Stopped")),
                           30000);
  metadata = Metadata();
  QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
           QStringLiteral("Chicago Fusion Radio"));
  QCOMPARE(Artist(metadata), QStringLiteral("Chicago Fusion Radio"));

  // Previous while stopped only selects.
  recorder_.changes.clear();
  Call(kPlayer, QStringLiteral("Previous"));
  QTRY_VERIFY(recorder_.Saw(QStringLiteral("Metadata"), artist_is("Texas Country")));
  QCOMPARE(Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
  QVERIFY(!recorder_.Saw(QStringLiteral("PlaybackStatus"), status_is("Playing")));
}

void MprisTest::FailedStationIsStoppedWhileItsBoxIsOpen() {
  const auto status_is = [](const char* status) {
    return [status](const QVariant& value) { return value.toString() == QLatin1String(status); };
  };
  // Texas Country is selected and stopped; the third favorite closes its stream after a while.
  Call(kPlayer, QStringLiteral("Next"));
  Call(kPlayer, QStringLiteral("Next"));
  QTRY_COMPARE(Artist(Metadata()), QStringLiteral("Closing station"));
  QCOMPARE(Get(kPlayer, QStringLiteral("CanGoNext")).toBool(), false);
  recorder_.changes.clear();
  Call(kPlayer, QStringLiteral("Play"));
  QTRY_VERIFY_WITH_TIMEOUT(recorder_.Saw(QStringLiteral("PlaybackStatus"), status_is("Playing")),
                           30000);
  // Its box waits for an OK that never comes, over the start-up box; the desktop hears at once.
  QTRY_VERIFY_WITH_TIMEOUT(recorder_.Saw(QStringLiteral("PlaybackStatus"), status_is("Stopped")),
                           30000);
  QCOMPARE(Status(), QStringLiteral("Stopped"));

  // Two boxes open, and the media keys still act.
  recorder_.changes.clear();
  Call(kPlayer, QStringLiteral("Previous"));
  Call(kPlayer, QStringLiteral("PlayPause"));
  QTRY_VERIFY_WITH_TIMEOUT(recorder_.Saw(QStringLiteral("PlaybackStatus"), status_is("Playing")),
                           30000);
  QCOMPARE(Artist(Metadata()), QStringLiteral("Chicago Fusion Radio"));
  Call(kPlayer, QStringLiteral("Stop"));
  QTRY_COMPARE(Status(), QStringLiteral("Stopped"));
}

void MprisTest::VolumeIsKeptForTheRun() {
  QCOMPARE(Get(kPlayer, QStringLiteral("Volume")).toDouble(), 1.0);
  recorder_.changes.clear();
  const QDBusMessage set =
      Call(kProperties, QStringLiteral("Set"),
           {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(QVariant(0.25)))});
  QCOMPARE(set.type(), QDBusMessage::ReplyMessage);
  QCOMPARE(Get(kPlayer, QStringLiteral("Volume")).toDouble(), 0.25);
  QTRY_VERIFY(recorder_.Saw(QStringLiteral("Volume"),
                            [](const QVariant& value) { return value.toDouble() == 0.25; }));
  // It holds across stations.
  Call(kPlayer, QStringLiteral("Play"));
  QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 30000);
  Call(kPlayer, QStringLiteral("Stop"));
  QTRY_COMPARE(Status(), QStringLiteral("Stopped"));
  QCOMPARE(Get(kPlayer, QStringLiteral("Volume")).toDouble(), 0.25);
}

void MprisTest::OpenUriPlaysWithoutAdding() {
  // Not a stream address: nothing happens.
  Call(kPlayer, QStringLiteral("OpenUri"), {QStringLiteral("file:///etc/hostname")});
  QTest::qWait(300);
  QCOMPARE(Status(), QStringLiteral("Stopped"));

  bed_->ClearRequests();
  const QString address = QString::fromStdString(bed_->Url("/texas-country"));
  QCOMPARE(Call(kPlayer, QStringLiteral("OpenUri"), {address}).type(), QDBusMessage::ReplyMessage);
  QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 30000);
  const QVariantMap metadata = Metadata();
  QCOMPARE(metadata.value(QStringLiteral("xesam:url")).toString(), address);
  QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
           QStringLiteral("/org/kestrune/Kestrune/address"));
  // "Playing" comes with the press; the station hears of it a moment later.
  const auto asked = [this] {
    for (const testbed::RecordedRequest& request : bed_->Requests()) {
      if (request.path == "/texas-country") {
        return true;
      }
    }
    return false;
  };
  QTRY_VERIFY_WITH_TIMEOUT(asked(), 30000);
  Call(kPlayer, QStringLiteral("Stop"));
  QTRY_COMPARE(Status(), QStringLiteral("Stopped"));
  // The favorites are as they were (the save at Quit shows it too).
  QCOMPARE(Artist(Metadata()), QStringLiteral("Chicago Fusion Radio"));
}

void MprisTest::SecondCopyTakesAnInstanceName() {
  // A copy with a runtime folder of its own is not stopped by the first one's lock, and finds
  // the bus name taken.
  QTemporaryDir dir;
  QTemporaryDir runtime;
  WriteSettings(SettingsIn(dir), {{"Texas Country", bed_->Url("/texas-country")}});
  QProcess second;
  second.setProcessEnvironment(ProgramEnvironment(runtime));
  second.setProcessChannelMode(QProcess::ForwardedChannels);
  second.start(QStringLiteral(KESTRUNE_BINARY),
               {QStringLiteral("--settings"), QString::fromStdString(SettingsIn(dir).string())});
  QVERIFY(second.waitForStarted());
  const QString name = kName + QStringLiteral(".instance") + QString::number(second.processId());
  QTRY_VERIFY_WITH_TIMEOUT(bus_.interface()->isServiceRegistered(name).value(), 30000);
  QVERIFY(bus_.interface()->isServiceRegistered(kName).value());
  const QDBusMessage identity =
      QDBusMessage::createMethodCall(name, kPath, kProperties, QStringLiteral("Get"));
  QDBusMessage ask = identity;
  ask.setArguments({kRoot, QStringLiteral("Identity")});
  const QDBusMessage reply = bus_.call(ask);
  QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
  QCOMPARE(reply.arguments().front().value<QDBusVariant>().variant().toString(),
           QStringLiteral("Kestrune"));
  second.terminate();
  QVERIFY(second.waitForFinished(30000));
  QCOMPARE(second.exitCode(), 0);
  QTRY_VERIFY(!bus_.interface()->isServiceRegistered(name).value());
}

void MprisTest::QuitClosesAndSaves() {
  // Playing, with the start-up box and a station's box open.
  Call(kPlayer, QStringLiteral("Play"));
  QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), 30000);
  QCOMPARE(Call(kRoot, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
  QVERIFY(program_.waitForFinished(5000));
  QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program_.exitCode(), 0);
  QVERIFY(!bus_.interface()->isServiceRegistered(kName).value());

  // Written again by the program's own save, with both favorites.
  QFile file(QString::fromStdString(SettingsIn(dir_).string()));
  QVERIFY(file.open(QIODevice::ReadOnly));
  QVERIFY(file.readAll() != written_);
  AppSettings saved;
  QVERIFY(LoadSettings(saved, SettingsIn(dir_)));
  QCOMPARE(saved.Count(), 3u);
  QCOMPARE(*saved.At(1)->name(), std::string("Chicago Fusion Radio"));
}

}  // namespace kestrune

int main(int argc, char** argv) {
  kestrune::RerunInside({"dbus-run-session", "--"}, kestrune::kPrivateBusMark, {}, argc, argv);
  QCoreApplication application(argc, argv);
  kestrune::MprisTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "mpris_test.moc"
