#include "app/kestrune_app.h"

#include <QtGlobal>

#include <optional>
#include <utility>

#include "app/window/window_ids.h"

namespace kestrune {

KestruneApp::KestruneApp(AppServices& services, Prompter& prompter, QSize screen,
                         GraphThreadProc graph_thread, std::unique_ptr<InhibitBackend> inhibit,
                         std::shared_ptr<PlaybackVolume> volume)
    : services_(services),
      resources_(screen),
      target_([this](Message& message) { OnMessage(message); }, [](int) {}),
      controller_(services, std::move(graph_thread), std::move(inhibit), std::move(volume)),
      lists_(services, target_),
      commands_(services, prompter, resources_, controller_, lists_),
      window_(services, prompter, resources_, controller_,
              MenuCommands{[this](int id, QWidget& over) { commands_.Run(id, over); },
                           [this](QMenu& menu) { commands_.PrepareMenu(menu); }},
              [this] { ShutDown(); }) {
  QObject::connect(&commands_, &ScreenCommands::MessageLine, &window_,
                   [this](const QString& text) { window_.SetMessageLine(text.toStdString()); });
  QObject::connect(&commands_, &ScreenCommands::ScreenClosed, &window_,
                   [this] { window_.FocusList(); });
  lists_.StartFirstRefresh();
}

KestruneApp::~KestruneApp() {
  if (!shut_down_) {
    controller_.Stop();
    ShutDown();
  }
}

void KestruneApp::OnMessage(Message& message) {
  const std::optional<DirectoryLists::Update> update = lists_.OnMessage(message);
  if (!update) {
    return;
  }
  if (update->run_done) {
    window_.SetMessageLine({});
  }
  if (update->box) {
    window_.ShowBox(*update->box);
  }
  if (update->run_done) {
    lists_.StartQueued();
  }
}

void KestruneApp::ShutDown() {
  if (shut_down_) {
    return;
  }
  shut_down_ = true;
  // What the refresh found out so far is kept, however far it got.
  lists_.ShutDown();
  // No box here: the program is closing (perhaps on SIGTERM with nobody to answer one), so a
  // failed save is told on the standard error.
  if (!services_.Save().saved) {
    qWarning("%s", text::kFailedToSave);
  }
}

}  // namespace kestrune
