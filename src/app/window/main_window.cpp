#include "app/window/main_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include <utility>

#include "app/kit/soft_key_bar.h"
#include "app/player/player_controller.h"
#include "app/window/arrow_button.h"
#include "app/window/favorites_list.h"
#include "app/window/main_menu.h"
#include "app/window/play_button.h"

namespace kestrune {
namespace {

constexpr int kPanelCorner = 5;  // a 10 x 10 corner ellipse

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

// A plain widget is a "filler" to assistive technologies; the program's window is a window,
// which AT-SPI calls a frame.
QAccessibleInterface* MainWindowAccessible(const QString&, QObject* object) {
  if (auto* window = qobject_cast<MainWindow*>(object)) {
    return new QAccessibleWidget(window, QAccessible::Window);  // owned by Qt's cache
  }
  return nullptr;
}

void InstallAccessibleFactoryOnce() {
  static const bool installed = [] {
    QAccessible::installFactory(&MainWindowAccessible);
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace

MainWindow::MainWindow(AppServices& services, Prompter& prompter, const DrawingResources& resources,
                       PlayerController& controller, MenuCommands commands,
                       std::function<void()> shut_down)
    : services_(services),
      prompter_(prompter),
      resources_(resources),
      controller_(controller),
      commands_(std::move(commands)),
      shut_down_(std::move(shut_down)) {
  InstallAccessibleFactoryOnce();
  setWindowTitle(QString::fromUtf8(text::kWindowTitle));
  setWindowIcon(QIcon(QStringLiteral(":/kestrune/images/icon.png")));
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);

  CreateSoftKeyBar();
  CreateChildren();
  ConnectController();
  // Ctrl+Q closes the program from every screen and box too, not only from this window, so the
  // key is taken before any of them sees it.
  qApp->installEventFilter(this);
  ShowPlayerState();
  SetMessageLine(text::kWelcome);
  controls_.list->setFocus();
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
  controller_.SetBoxShower(nullptr);  // the controller outlives the window
}

void MainWindow::CreateSoftKeyBar() {
  soft_key_bar_ = new SoftKeyBar(QString::fromUtf8(text::kFileMenu), resources_.heights().soft_key,
                                 this);  // owned by this
  FillFileMenu(soft_key_bar_->menu());
  soft_key_bar_->SetHandlers([this] { PrepareMenu(); }, [this](int id) { RunCommand(id); });
}

void MainWindow::CreateChildren() {
  FavoritesModel& favorites = services_.favorites();
  controls_ = MainControls::Make(*this, resources_, [&favorites](int row) {
    const StationRecord* station = favorites.At(row);
    return station != nullptr && station->shoutcast();
  });
  controls_.list->setModel(&favorites);
  // A change to the favorites moves the list's rows under its selection, and the controller
  // moves its own; until the list has caught up, what it selects is not the user's choice.
  // These run after the list's own handlers, which connected first.
  const auto changing = [this] { model_changing_ = true; };
  const auto changed = [this] {
    model_changing_ = false;
    ShowPlayerState();
  };
  connect(&favorites, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
  connect(&favorites, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
  connect(&favorites, &QAbstractItemModel::modelAboutToBeReset, this, changing);
  connect(&favorites, &QAbstractItemModel::rowsInserted, this, changed);
  connect(&favorites, &QAbstractItemModel::rowsRemoved, this, changed);
  connect(&favorites, &QAbstractItemModel::modelReset, this, changed);

  const auto press = [this] {
    controller_.PlayOrStop();
    FocusList();
  };
  connect(controls_.play_button, &QAbstractButton::clicked, this, press);
  connect(controls_.list, &FavoritesList::EnterPressed, this, press);
  // Once the double-click is over, as a click of the play button.
  connect(controls_.list, &QListView::doubleClicked, this, press, Qt::QueuedConnection);
  connect(controls_.up_arrow, &QAbstractButton::clicked, this, [this] { ScrollList(Qt::Key_Up); });
  connect(controls_.down_arrow, &QAbstractButton::clicked, this,
          [this] { ScrollList(Qt::Key_Down); });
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
  controls_.play_button->setGeometry(layout.play_button);
  controls_.status_line->setGeometry(layout.status_line);
  controls_.song_line->setGeometry(layout.song_line);
  controls_.message_line->setGeometry(layout.message_line);
  QRect list_rect = layout.favorites_list;
  list_rect.setHeight(std::max(list_rect.height(), 0));
  controls_.list->setGeometry(list_rect);
  controls_.list->setVisible(list_rect.height() > 0);
  if (const QModelIndex selected = controls_.list->currentIndex(); selected.isValid()) {
    controls_.list->scrollTo(selected, QAbstractItemView::PositionAtTop);
  }
  controls_.up_arrow->setGeometry(layout.up_arrow);
  controls_.down_arrow->setGeometry(layout.down_arrow);
  controls_.up_arrow->raise();
  controls_.down_arrow->raise();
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

void MainWindow::SetLine(AnnouncedLine& line, ControlId id, QString& text, const QString& value) {
  text = value;
  line.Announce(text);
  if (line_observer_) {
    line_observer_(id, text);
  }
}

void MainWindow::SetMessageLine(const std::string& text) {
  SetLine(*controls_.message_line, ControlId::kMessageLine, message_text_, FromUtf8(text));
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

void MainWindow::ConnectController() {
  controller_.SetBoxShower([this](const MessageBoxSpec& box) { ShowBox(box); });
  connect(&controller_, &PlayerController::StatusLineChanged, this, [this] {
    SetLine(*controls_.status_line, ControlId::kStatusLine, status_text_,
            FromUtf8(controller_.status_line()));
  });
  connect(&controller_, &PlayerController::SongLineChanged, this, [this] {
    SetLine(*controls_.song_line, ControlId::kSongLine, song_text_,
            FromUtf8(controller_.song_line()));
  });
  connect(&controller_, &PlayerController::MessageLineChanged, this,
          [this](const QString& text) { SetMessageLine(text.toStdString()); });
  connect(&controller_, &PlayerController::StateChanged, this, [this] { ShowPlayerState(); });
  connect(controls_.list, &FavoritesList::SelectionMoved, this, [this] {
    if (!model_changing_) {
      controller_.Select(controls_.list->SelectedRow());
    }
  });
}

void MainWindow::ShowPlayerState() {
  controls_.play_button->SetRunning(controller_.Running());
  const int selected = controller_.Selected();
  if (!model_changing_ && controls_.list->SelectedRow() != selected) {
    controls_.list->setCurrentRow(selected);
  }
}

void MainWindow::FocusList() {
  controls_.list->setFocus();
}

void MainWindow::ScrollList(Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(controls_.list, &press);
}

void MainWindow::RunCommand(int id) {
  if (closing_) {
    return;  // a queued command that arrives while the program closes opens nothing
  }
  if (id == command::kClose) {
    CloseProgram();
  } else {
    commands_.run(id, *this);
  }
}

void MainWindow::PrepareMenu() {
  commands_.prepare(soft_key_bar_->menu());
}

void MainWindow::CloseProgram() {
  if (closing_) {
    return;
  }
  closing_ = true;
  SetMessageLine(text::kClosing);
  controls_.message_line->repaint();  // shown before the stop, which may take a moment
  DismissOpenWindows();
  activateWindow();
  controller_.Stop();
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
    controller_.Stop();
  }
  shut_down_();
  event->accept();
}

}  // namespace kestrune
