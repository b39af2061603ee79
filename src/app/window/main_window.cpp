#include "app/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include <utility>

#include "app/screens/about_screen.h"
#include "app/screens/add_station_screen.h"
#include "app/screens/list_screen.h"
#include "app/screens/news_screen.h"
#include "app/screens/podcast_list_screen.h"
#include "app/screens/search_screen.h"
#include "app/screens/share_screen.h"
#include "app/screens/station_screen_ids.h"
#include "app/window/arrow_button.h"
#include "app/window/favorite_item_delegate.h"
#include "app/window/favorites_list.h"
#include "app/window/main_menu.h"
#include "app/window/play_button.h"
#include "app/window/soft_key_bar.h"
#include "directory/directory_error.h"
#include "kestrune/build_config.h"
#include "stream/station_address.h"

namespace kestrune {
namespace {

constexpr int kPanelCorner = 5;  // a 10 x 10 corner ellipse

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

QLabel* MakeLine(QWidget* parent, const QFont& font, QColor text, QColor background) {
  auto* line = new QLabel(parent);  // owned by parent
  line->setFont(font);
  line->setTextFormat(Qt::PlainText);  // station titles are never markup
  line->setWordWrap(true);
  line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  line->setAutoFillBackground(true);
  QPalette colours = line->palette();
  colours.setColor(QPalette::WindowText, text);
  colours.setColor(QPalette::Window, background);
  line->setPalette(colours);
  return line;
}

void SetControlId(QWidget& widget, ControlId id) {
  widget.setProperty("controlId", static_cast<int>(id));
}

// The list's one-line height from the list font's metrics.
int ListLineHeightOf(const QFont& font) {
  const QFontMetrics metrics(font);
  ListFontMetrics line;
  line.height = metrics.height();
  line.descent = metrics.descent();
  line.internal_leading = std::max(metrics.ascent() + metrics.descent() - font.pixelSize(), 0);
  line.external_leading = metrics.leading();
  return ListLineHeight(line, font.pixelSize());
}

}  // namespace

MainWindow::MainWindow(AppServices& services, Prompter& prompter, QSize screen,
                       GraphThreadProc graph_thread, std::unique_ptr<InhibitBackend> inhibit)
    : services_(services),
      prompter_(prompter),
      resources_(screen),
      target_([this](Message& message) { OnMessage(message); }, [](int) {}),
      inhibitor_(std::move(inhibit)),
      player_(std::move(graph_thread), [this] { inhibitor_.Touch(); }),
      refresh_(services.directory(), services.client(), target_),
      identity_request_([&services] { return services.directory().AboutLine(services.client()); }),
      hot_picks_request_(services, *this) {
  setWindowTitle(QString::fromUtf8(text::kWindowTitle));
  setWindowIcon(QIcon(QStringLiteral(":/kestrune/images/icon.png")));
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);

  CreateSoftKeyBar();
  CreateChildren();
  // Ctrl+Q closes the program from every screen and box too, not only from this window, so the
  // key is taken before any of them sees it.
  qApp->installEventFilter(this);
  refresh_.TakeFirstPicks(services_.first_start_picks());
  refresh_.Start(services_.settings());
  RefillFavorites();
  SetMessageLine(text::kWelcome);
  list_->setFocus();
  if (services_.unreadable()) {
    // Once the window is up (the program shows it before its event loop runs), never at close.
    QMetaObject::invokeMethod(
        this, [this] { ReportUnreadableSettings(); }, Qt::QueuedConnection);
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() == Qt::Key_Q && key->modifiers() == Qt::ControlModifier) {
      RunCommand(command::kClose);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::ReportUnreadableSettings() {
  if (closing_) {
    return;  // the save at close keeps the file
  }
  if (const std::optional<std::filesystem::path> kept = services_.KeepUnreadable()) {
    ShowBox(
        {text::kUnreadableSettingsKept + kept->string(), "", BoxIcon::kWarning, BoxButtons::kOk});
  }
}

MainWindow::~MainWindow() {
  if (!shut_down_) {
    StopPlayer();
    ShutDown();
  }
}

void MainWindow::CreateSoftKeyBar() {
  soft_key_bar_ = new SoftKeyBar(QString::fromUtf8(text::kFileMenu), resources_.heights().soft_key,
                                 this);  // owned by this
  FillFileMenu(soft_key_bar_->menu());
  soft_key_bar_->SetHandlers([this] { PrepareMenu(); }, [this](int id) { RunCommand(id); });
}

void MainWindow::CreateChildren() {
  play_button_ = new PlayButton(this);
  SetControlId(*play_button_, ControlId::kPlayButton);
  status_line_ = MakeLine(this, resources_.status_font(), Qt::white, QColor(kGreen));
  SetControlId(*status_line_, ControlId::kStatusLine);
  song_line_ = MakeLine(this, resources_.song_font(), Qt::white, QColor(kGreen));
  SetControlId(*song_line_, ControlId::kSongLine);
  list_ = new FavoritesList(this);
  SetControlId(*list_, ControlId::kFavoritesList);
  list_->setFont(resources_.list_font());
  list_->setItemDelegate(new FavoriteItemDelegate(
      resources_,
      [this](int row) {
        const StationRecord* station =
            row >= 0 ? services_.settings().At(static_cast<std::uint32_t>(row)) : nullptr;
        return station != nullptr && station->shoutcast();
      },
      list_));
  message_line_ = MakeLine(this, resources_.message_font(), QColor(kMessageText), Qt::white);
  SetControlId(*message_line_, ControlId::kMessageLine);
  up_arrow_ = new ArrowButton(true, this);
  SetControlId(*up_arrow_, ControlId::kUpArrow);
  down_arrow_ = new ArrowButton(false, this);
  SetControlId(*down_arrow_, ControlId::kDownArrow);

  connect(play_button_, &QAbstractButton::clicked, this, [this] { OnPlayButton(); });
  connect(list_, &FavoritesList::EnterPressed, this, [this] {
    OnPlayButton();
    list_->setFocus();
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { PostPlayClick(); });
  connect(up_arrow_, &QAbstractButton::clicked, this, [this] { ScrollList(Qt::Key_Up); });
  connect(down_arrow_, &QAbstractButton::clicked, this, [this] { ScrollList(Qt::Key_Down); });
}

QWidget* MainWindow::Control(ControlId id) const {
  switch (id) {
    case ControlId::kPlayButton:
      return play_button_;
    case ControlId::kStatusLine:
      return status_line_;
    case ControlId::kSongLine:
      return song_line_;
    case ControlId::kFavoritesList:
      return list_;
    case ControlId::kMessageLine:
      return message_line_;
    case ControlId::kUpArrow:
      return up_arrow_;
    case ControlId::kDownArrow:
      return down_arrow_;
  }
  return nullptr;
}

void MainWindow::ResizeClient(QSize client) {
  resize(client.width(), client.height() + soft_key_bar_->sizeHint().height());
}

QRect MainWindow::ClientRect() const {
  return QRect(0, 0, width(), std::max(height() - soft_key_bar_->height(), 0));
}

MainLayout MainWindow::CurrentLayout() const {
  LayoutInput input;
  input.client = ClientRect().size();
  input.screen = resources_.screen();
  input.logo = resources_.LogoSize();
  input.banner = resources_.BannerSize();
  input.song_line_height = resources_.heights().song;
  input.list_line_height = ListLineHeightOf(resources_.list_font());
  return ComputeMainLayout(input);
}

void MainWindow::Relayout() {
  const int bar_height = soft_key_bar_->sizeHint().height();
  soft_key_bar_->setGeometry(0, height() - bar_height, width(), bar_height);
  const MainLayout layout = CurrentLayout();
  play_button_->setGeometry(layout.play_button);
  status_line_->setGeometry(layout.status_line);
  song_line_->setGeometry(layout.song_line);
  message_line_->setGeometry(layout.message_line);
  QRect list_rect = layout.favorites_list;
  list_rect.setHeight(std::max(list_rect.height(), 0));
  list_->setGeometry(list_rect);
  list_->setVisible(list_rect.height() > 0);
  if (QListWidgetItem* selected = list_->currentItem()) {
    list_->scrollToItem(selected, QAbstractItemView::PositionAtTop);
  }
  up_arrow_->setGeometry(layout.up_arrow);
  down_arrow_->setGeometry(layout.down_arrow);
  up_arrow_->raise();
  down_arrow_->raise();
  update();
}

void MainWindow::resizeEvent(QResizeEvent*) {
  Relayout();
}

void MainWindow::paintEvent(QPaintEvent*) {
  const MainLayout layout = CurrentLayout();
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  if (layout.logo) {
    painter.drawImage(*layout.logo, resources_.logo());
  }
  if (layout.banner) {
    painter.drawImage(*layout.banner, resources_.banner());
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(kGreen));
  painter.drawRoundedRect(layout.list_panel, kPanelCorner, kPanelCorner);
  painter.drawRoundedRect(layout.player_panel, kPanelCorner, kPanelCorner);
}

void MainWindow::SetLine(QLabel& line, ControlId id, QString& text, const std::string& value) {
  text = FromUtf8(value);
  line.setText(text);
  if (line_observer_) {
    line_observer_(id, text);
  }
}

void MainWindow::SetStatusLine(const std::string& text) {
  SetLine(*status_line_, ControlId::kStatusLine, status_text_, text);
}

void MainWindow::SetSongLine(const std::string& text) {
  SetLine(*song_line_, ControlId::kSongLine, song_text_, text);
}

void MainWindow::SetMessageLine(const std::string& text) {
  SetLine(*message_line_, ControlId::kMessageLine, message_text_, text);
}

void MainWindow::ShowBox(const MessageBoxSpec& box) {
  if (closing_) {
    return;  // nothing may hold up a close, and nobody may be there to answer
  }
  prompter_.Show(box);
}

void MainWindow::BringToFront() {
  if (isMinimized()) {
    showNormal();
  }
  show();
  raise();
  activateWindow();
}

void MainWindow::OnMessage(Message& message) {
  if (message.id == UM_REFRESH_DONE) {
    OnRefreshDone(message);
    return;
  }
  if (message.id == UM_REFRESH_ANSWERED) {
    // Kept in the favorites as they come; the list shows them when the run is done.
    if (!shut_down_) {
      ApplyStationRefreshes(services_.settings(), refresh_.TakeAnswered());
    }
    return;
  }
  if (HandlePlayerMessage(player_, *this, metadata_, message)) {
    ShowPlayerState();
  }
}

void MainWindow::OnRefreshDone(Message& message) {
  refresh_.Finish();  // the search commands are enabled again
  if (shut_down_) {
    return;  // the settings are saved and the requests were cancelled: nothing left to show
  }
  if (RefreshResult* result = message.PayloadAs<RefreshResult>()) {
    if (result->failure) {
      if (const std::optional<DirectoryErrorBox> box = services_.directory().RefreshErrorBox(
              result->failure->error, result->failure->identity)) {
        ShowBox({box->text, box->caption, BoxIcon::kError, BoxButtons::kOk});
      }
    }
    ApplyRefreshResult(services_.settings(), *result);
    for (StationFields& fields : result->first_favorites) {
      services_.settings().Add(std::move(fields));
    }
    RefillFavorites();
    if (result->genres) {
      genres_ = std::move(result->genres);
    }
    if (result->news) {
      news_ = std::move(result->news);
    }
    services_.identity().CopyTo(services_.settings());
  }
  // A station added while this run was under way is looked up by the run queued behind it.
  refresh_.StartQueued(services_.settings());
  SetMessageLine({});
}

void MainWindow::RefillFavorites() {
  const AppSettings& favorites = services_.settings();
  const int count = static_cast<int>(favorites.Count());
  int keep = list_->SelectedRow();
  if (keep < 0 || keep >= count) {
    keep = 0;
  }
  list_->setEnabled(false);
  list_->clear();
  for (std::uint32_t i = 0; i < favorites.Count(); ++i) {
    list_->addItem(FromUtf8(favorites.At(i)->name().value_or(std::string())));
  }
  if (count > 0) {
    list_->setCurrentRow(keep);
  }
  list_->setEnabled(true);
}

void MainWindow::OnPlayButton() {
  if (player_.IsRunning()) {
    StopPlayer();
  } else {
    const int row = list_->SelectedRow();
    const StationRecord* station =
        row >= 0 ? services_.settings().At(static_cast<std::uint32_t>(row)) : nullptr;
    if (station == nullptr) {
      ShowBox({"No station is selected!", "Selection", BoxIcon::kError, BoxButtons::kOk});
      return;
    }
    const std::optional<StationAddress> address =
        station->url() ? SplitStationAddress(*station->url()) : std::nullopt;
    if (!address) {
      ShowBox({"Can't parse the station URL!", "Error", BoxIcon::kError, BoxButtons::kOk});
      return;
    }
    player_.SetStation(*address);
    SetSongLine({});
    if (player_.StartPlayer(*this)) {
      SetStatusLine(kStatusConnecting);
      services_.notifier().Rate(station->url());
    }
  }
  ShowPlayerState();
  list_->setFocus();
}

void MainWindow::PostPlayClick() {
  QMetaObject::invokeMethod(
      this, [this] { OnPlayButton(); }, Qt::QueuedConnection);
}

void MainWindow::ScrollList(Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(list_, &press);
}

void MainWindow::StopPlayer() {
  player_.StopPlayer(*this);
  ShowPlayerState();
}

void MainWindow::ShowPlayerState() {
  const bool running = player_.IsRunning();
  play_button_->SetRunning(running);
  if (!running) {
    inhibitor_.Release();
  }
  if (state_observer_) {
    state_observer_();
  }
}

void MainWindow::RunCommand(int id) {
  if (closing_) {
    return;  // a queued command that arrives while the program closes opens nothing
  }
  switch (id) {
    case command::kStartPlayer:
      PostPlayClick();
      break;
    case command::kClose:
      CloseProgram();
      break;
    case command::kFavorites:
      OpenFavorites();
      break;
    case command::kHotPicks:
      OpenHotPicks();
      break;
    case command::kSearchShoutcast:
    case command::kSearchOther:
      OpenSearch(id == command::kSearchShoutcast);
      break;
    case command::kPodcast: {
      PodcastListScreen screen(MakeScreenContext(), *this, services_.settings(),
                               services_.feed_reads());
      screen.exec();
      list_->setFocus();
      break;
    }
    case command::kAddStation:
      AddStation();
      break;
    case command::kLastNews:
      ShowNews();
      break;
    case command::kShare: {
      ShareScreen screen(MakeScreenContext(), *this, build_config::kWebAddress, url_opener_);
      screen.exec();
      list_->setFocus();
      break;
    }
    case command::kAbout: {
      AboutScreen screen(MakeScreenContext(), *this, services_.directory(), identity_request_);
      screen.exec();
      list_->setFocus();
      break;
    }
    default:
      break;  // the other screens are not part of the program yet
  }
}

ScreenContext MainWindow::MakeScreenContext() {
  return ScreenContext{*this, services_.platform_kind(), prompter_, resources_.screen()};
}

void MainWindow::AddStation() {
  {
    AddStationScreen screen(MakeScreenContext(), *this, services_.settings(), services_.notifier());
    screen.exec();
  }
  RefillFavorites();
  // Queued behind the start-up run when that is still going; the search items stay greyed.
  refresh_.Start(services_.settings());
  list_->setFocus();
}

void MainWindow::ShowNews() {
  SetMessageLine(text::kGettingNews);
  update();
  {
    NewsScreen screen(MakeScreenContext(), *this, services_.settings(), news_ ? &*news_ : nullptr,
                      services_.directory().PublishesNews());
    screen.exec();
  }
  SetMessageLine({});
  list_->setFocus();
}

StationScreenContext MainWindow::StationScreens() {
  return StationScreenContext{
      MakeScreenContext(),      services_, player_, *this, [this] { StopPlayer(); },
      resources_.list_bitmap(), genres_};
}

void MainWindow::OpenFavorites() {
  repaint();
  ListScreenRequest request;
  request.kind = ListKind::kFavorites;
  request.item_bitmap = &resources_.list_bitmap();
  request.initial_selection = list_->SelectedRow();
  request.stations = &services_.settings();
  {
    ListScreen screen(StationScreens(), *this, std::move(request));
    screen.exec();
  }
  ShowPlayerState();
  list_->setFocus();
  RefillFavorites();
}

namespace {

constexpr int kHotPicksCount = 20;

}  // namespace

void MainWindow::OpenHotPicks() {
  ListScreenRequest request;
  request.kind = ListKind::kHotPicks;
  request.item_bitmap = &resources_.list_bitmap();
  request.stations = &hot_picks_;
  if (hot_picks_.Count() == 0 && !hot_picks_request_.Running() && !hot_picks_asked_) {
    // Asked for once, off this thread; the screen opens when they come.
    hot_picks_asked_ = true;
    SetMessageLine(station_screen::kSearching);
    hot_picks_request_.Start<StationsAnswer>(
        [](StationDirectory& directory, const DirectoryClient& via) {
          return CollectStations([&](StationList& list) {
            return directory.HotPicks(via, directory.Identity(via), kHotPicksCount, list);
          });
        },
        [this](StationsAnswer answer) {
          for (StationFields& fields : answer.stations) {
            hot_picks_.Add(std::move(fields));
          }
          OpenHotPicks();
        });
    return;
  }
  hot_picks_asked_ = false;
  if (hot_picks_.Count() > 0) {
    {
      ListScreen screen(StationScreens(), *this, std::move(request));
      screen.exec();
    }
    ShowPlayerState();
    RefillFavorites();
    SetMessageLine({});
  } else {
    SetMessageLine("Failed to get Hot Picks!");
  }
  repaint();
  list_->setFocus();
}

void MainWindow::OpenSearch(bool shoutcast) {
  repaint();
  {
    SearchScreen screen(StationScreens(), *this, shoutcast);
    screen.exec();
  }
  ShowPlayerState();
  RefillFavorites();
  SetMessageLine({});
  list_->setFocus();
}

void MainWindow::PrepareMenu() {
  PrepareFileMenu(soft_key_bar_->menu(), player_.IsRunning(), refresh_.IsRunning());
}

void MainWindow::CloseProgram() {
  if (closing_) {
    return;
  }
  closing_ = true;
  SetMessageLine(text::kClosing);
  message_line_->repaint();  // shown before the stop, which may take a moment
  DismissOpenWindows();
  activateWindow();
  StopPlayer();
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

void MainWindow::DismissOpenWindows() {
  // Top-most first. Closing a box answers it with its Cancel, No or OK; closing a screen is its
  // "Back". Each nested loop returns once this handler has, so nothing here waits on one.
  for (QWidget* top = QApplication::activeModalWidget(); top != nullptr && top != this;
       top = QApplication::activeModalWidget()) {
    top->close();
    if (top->isVisible()) {
      break;  // it refused: the close below ends its loop with the program's
    }
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window manager's close button ends the program the way "Close" does, so a session
  // never outlives the window.
  if (!closing_) {
    closing_ = true;
    SetMessageLine(text::kClosing);
    StopPlayer();
  }
  ShutDown();
  event->accept();
}

void MainWindow::ShutDown() {
  if (shut_down_) {
    return;
  }
  shut_down_ = true;
  genres_.reset();
  news_.reset();
  // What the refresh found out so far is kept, however far it got.
  services_.CancelRequests();
  ApplyStationRefreshes(services_.settings(), refresh_.TakeAnswered());
  // No box here: the program is closing (perhaps on SIGTERM with nobody to answer one), so a
  // failed save is told on the standard error.
  if (!services_.Save().saved) {
    qWarning("%s", text::kFailedToSave);
  }
  inhibitor_.Release();
}

}  // namespace kestrune
