/*
 * Checks a typed station address by connecting to it, then offers to add it to the favorites. Add
 * validates the text and starts a probe on check_; the thread posts its results to target_, which
 * brings them to OnMessage on the UI thread. A header leads to a refusal, to the question in
 * Confirm, or to reading a playlist, whose first entry is probed in turn. One thread object serves
 * each stage, so it is joined before the next starts. checking_ marks a check under way and entry_
 * tells a playlist's station from a typed one.
 */
#include "app/screens/add_station_screen.h"

#include <algorithm>
#include <utility>

#include "app/kit/screen_ids.h"
#include "directory/web_address.h"
#include "platform/text_convert.h"
#include "playback/stream_error.h"

namespace kestrune {
namespace {

using namespace add_station;

constexpr MenuEntry kMenu[] = {
    {kAdd, kAddItem},
    {0, ""},
    {command::kBack, text::kBack},
};

constexpr int kGap = 4;

QLabel* MakeText(QWidget* parent, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);  // owned by parent
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

// Leaves out what is unknown: an empty name, a missing genre or a bitrate of 0 gives no line. Name
// "Jazz", no genre and bitrate 128 give "Name: Jazz" and "Bitrate: 128", each ended by CR LF.
std::string ComposeAddQuestion(const IcyHeader& header, const std::string& name) {
  std::string text;
  if (!name.empty()) {
    text += "Name: " + name + "\r\n";
  }
  if (header.genre) {
    text += "Genre: " + *header.genre + "\r\n";
  }
  if (header.bitrate != 0) {
    text += "Bitrate: " + std::to_string(header.bitrate) + "\r\n";
  }
  return text;
}

AddStationScreen::AddStationScreen(const ScreenContext& context, QWidget& owner,
                                   FavoritesModel& favorites, StationNotifier& notifier)
    : ScreenDialog(context, owner, kTitle, kMenu),
      favorites_(favorites),
      notifier_(notifier),
      target_([this](Message& message) { OnMessage(message); }, [](int) {}) {
  help_ = MakeText(this, kHelpText);
  SetControlId(*help_, kHelp);
  address_label_ = MakeText(this, kAddressLabel);
  address_label_->setWordWrap(false);
  address_ = new QLineEdit(this);
  SetControlId(*address_, kAddressField);
  address_->setAccessibleName(QStringLiteral("Station URL"));
  address_->setMaxLength(kMaxAddressLength);
  address_label_->setBuddy(address_);
  wait_ = MakeText(this, kWaitMessage);
  SetControlId(*wait_, kWaitText);
  wait_->hide();
  // Enter in the field is "Add", as the soft key would be.
  connect(address_, &QLineEdit::returnPressed, this, [this] { RunCommand(kAdd); });

  session_.notify = &target_;
  session_.notify_is_main = false;
  session_.metadata = true;
  session_.probe = true;
  // The bytes decide what plays, so the probe looks at them before it answers.
  session_.probe_audio = true;

  address_->clear();
  LayOut();
  address_->setFocus();
}

AddStationScreen::~AddStationScreen() {
  StopCheck();
}

void AddStationScreen::LayOut() {
  const QRect client = ClientRect();
  const QRect origin = FromDialogUnits(7, 7, 0, 0);
  const int x = origin.x();
  const int width = std::max(client.width() - x - kRightGap, 0);
  help_->setGeometry(x, origin.y(), width, std::max(help_->heightForWidth(width), 0));
  // bottom() is the last pixel row, hence the + 1. Help text at y = 10 and 30 high ends at 39, so
  // the row starts at 39 + 1 + 8 = 48.
  const int row = help_->geometry().bottom() + 1 + 2 * kGap;
  const QSize label = address_label_->sizeHint();
  const int field_height = address_->sizeHint().height();
  address_label_->setGeometry(x, row + (field_height - label.height()) / 2, label.width(),
                              label.height());
  // The width of 0 is only a start; StretchToClientWidth sets the real one from this position.
  address_->setGeometry(x + label.width() + kGap, row, 0, field_height);
  StretchToClientWidth(*address_);
  const int wait_top = row + field_height + 2 * kGap;
  wait_->setGeometry(x, wait_top, width, std::max(wait_->heightForWidth(width), 0));
}

void AddStationScreen::OnPrepareMenu(QMenu& menu) {
  if (QAction* add = FindCommand(menu, kAdd)) {
    add->setEnabled(!checking_);
  }
}

void AddStationScreen::OnCommand(int id) {
  // The menu item is greyed during a check, but the command can come by other ways too, and a
  // second check would need the thread the first still uses.
  if (id == kAdd && !checking_) {
    Add();
  }
}

void AddStationScreen::Add() {
  const std::string typed(TrimBlanks(address_->text().toStdString()));
  if (typed.empty()) {
    Show(NoAddressBox());
    return;
  }
  if (!IsValidAddress(typed)) {
    Show(InvalidAddressBox());
    return;
  }
  SetChecking(true);
  const std::optional<StationAddress> address = SplitStationAddress(typed);
  if (!address) {
    SetChecking(false);
    Show(CannotSplitBox());
    return;
  }
  typed_ = std::move(typed);
  // An entry left from an earlier check would make OnHeader skip the playlist test and Confirm
  // store the old entry's address.
  entry_.reset();
  if (!StartProbe(*address)) {
    SetChecking(false);
    Show(CannotCheckBox());
  }
}

bool AddStationScreen::StartProbe(const StationAddress& address) {
  // Kept for the answer: OnHeader reads its path and ShowRefusal its host. All session fields are
  // written before Start, since the thread reads them from then on.
  checked_ = address;
  session_.stop.Reset();
  session_.SetAddress(address);
  return check_.Start([this] { return ToCode(RunStreamSession(session_)); });
}

bool AddStationScreen::StartPlaylistRead(const StationAddress& address) {
  // The address is captured by value because the caller's reference need not last as long as the
  // thread. The result travels as a message, so the UI thread handles it as it does a header.
  return check_.Start([this, address] {
    target_.Post(MakeMessage(UM_PLAYLIST_READ, 0, 0, FetchPlaylist(address, session_.stop)));
    return 0;
  });
}

void AddStationScreen::OnMessage(Message& message) {
  if (!checking_) {
    return;  // a check that "Back" stopped
  }
  switch (message.id) {
    case UM_STREAM_HEADER:
      OnHeader(message.PayloadAs<IcyHeader>());
      break;
    case UM_STREAM_ENDED:
      OnStreamEnded(static_cast<int>(message.wparam));
      break;
    case UM_PLAYLIST_READ:
      OnPlaylistRead(message.PayloadAs<PlaylistFetch>());
      break;
    default:
      break;
  }
}

void AddStationScreen::OnHeader(const IcyHeader* header) {
  check_.Join();  // a probe ends right after its header (and its look at the first audio)
  // Only a typed address may lead to a playlist. Once entry_ is set, a further playlist is not
  // followed but judged like any other answer, which rules out endless chains.
  if (header != nullptr && !entry_ && IsPlaylistAnswer(header->content_type, checked_.path)) {
    if (!StartPlaylistRead(checked_)) {
      SetChecking(false);
      Show(CannotCheckBox());
    }
    return;
  }
  SetChecking(false);
  // The null test comes first because the later branches read the header. With no codec found, the
  // content type decides: an MPEG type goes on to Confirm, another is refused.
  if (header == nullptr) {
    ShowRefusal(NoHeaderBox());
  } else if (header->is_plain_http) {
    ShowRefusal(NotRadioBox());
  } else if (header->format_refused ||
             (header->format == AudioCodec::kNone && !IsMpegContentType(header->content_type))) {
    // What the player would find in the bytes, so what is added here plays; a station that sent
    // too little audio to tell is judged by its content type.
    ShowRefusal(UnsupportedFormatBox());
  } else {
    Confirm(*header);
  }
}

void AddStationScreen::Confirm(const IcyHeader& header) {
  // A playlist title wins over the station's own name. An entry without a title falls back to the
  // header's name, and to an empty string when that is missing too.
  const bool titled = entry_ && !entry_->title.empty();
  const std::string name = titled ? entry_->title : header.name.value_or(std::string());
  if (Show(AddQuestion(ComposeAddQuestion(header, name))) != BoxAnswer::kOk) {
    return;  // the address stays in the field for another try
  }
  // A playlist's station keeps the stream's own address; a typed one keeps what was typed.
  const std::string address = entry_ ? entry_->url : typed_;
  StationFields fields;
  // Without a title the header's optional name is passed on as it is, so a missing name stays
  // missing rather than becoming an empty one.
  fields.name = titled ? OptionalText(name) : header.name;
  fields.url = address;
  fields.genre = header.genre;
  fields.bitrate = header.bitrate;
  // The box needs both a failed Add and a station found under this address, so it is not shown for
  // another cause. In either case the address is reported and the screen closes. address is a
  // separate copy, still valid after fields is moved from.
  if (!favorites_.Add(std::move(fields)) && favorites_.stations().FindByUrl(address)) {
    Show(AlreadyAddedBox());
  }
  notifier_.Report(address);
  RunCommand(command::kBack);
}

void AddStationScreen::OnPlaylistRead(const PlaylistFetch* fetch) {
  check_.Join();
  // A stopped read ends without a box, since nothing went wrong.
  if (fetch == nullptr || fetch->outcome == PlaylistOutcome::kStopped) {
    SetChecking(false);
    return;
  }
  if (fetch->outcome == PlaylistOutcome::kTransportFailed) {
    SetChecking(false);
    // Uses the same texts as a failed stream. entry_ is still empty during a playlist read, so no
    // playlist note is added.
    ShowStreamFailure(ToCode(fetch->failure));
    return;
  }
  PlaylistReading reading;
  if (fetch->Usable()) {
    reading = ParsePlaylist(fetch->body);
  } else {
    // Marks an unusable answer as not text, so the empty entry list below gives the "could not be
    // read" box; a readable playlist without entries gives "lists no stations" instead.
    reading.is_text = false;
  }
  if (reading.entries.empty()) {
    SetChecking(false);
    Show(reading.is_text ? PlaylistEmptyBox() : PlaylistUnreadableBox());
    return;
  }
  const PlaylistEntry& first = reading.entries.front();
  const std::optional<StationAddress> address = SplitStationAddress(first.url);
  // Set before the probe starts, so its answer is treated as the entry's. It is copied because
  // reading ends with this method.
  entry_ = first;
  if (!address || !StartProbe(*address)) {
    SetChecking(false);
    Show(CannotCheckBox());
  }
}

// Takes the box by value so the note can be appended without changing the caller's.
BoxAnswer AddStationScreen::ShowRefusal(MessageBoxSpec box) {
  if (entry_) {
    // The station that refused is the playlist's, not the one typed: say which it is.
    box.text += PlaylistEntryNote(checked_.host);
  }
  return Show(box);
}

void AddStationScreen::OnStreamEnded(int code) {
  check_.Join();
  SetChecking(false);
  ShowStreamFailure(code);
}

void AddStationScreen::ShowStreamFailure(int code) {
  const StreamErrorReport report = DescribeStreamError(code);
  switch (report.kind) {
    case StreamErrorReport::Kind::kBox:
      ShowRefusal(report.box);
      break;
    case StreamErrorReport::Kind::kMessageLine:
      // The screen has no message line; the same words go into a box of its own.
      ShowRefusal({report.message_line, "", BoxIcon::kError, BoxButtons::kOk});
      break;
    case StreamErrorReport::Kind::kNothing:
      break;
  }
}

void AddStationScreen::SetChecking(bool checking) {
  // The field is enabled before it gets the focus, as a disabled widget cannot take it. Disabling
  // it at the start of a check loses the focus, which is why it is given back at the end.
  checking_ = checking;
  address_->setEnabled(!checking);
  wait_->setVisible(checking);
  if (checking) {
    wait_->repaint();  // shown before the check begins
  } else {
    address_->setFocus();
  }
}

// The signal must come before the join, or the UI thread would wait until the check ended by
// itself. Clearing checking_ makes OnMessage drop messages already queued. Both done and the
// destructor call this, so a screen that is destroyed without being closed also ends its thread.
void AddStationScreen::StopCheck() {
  session_.stop.Signal();
  check_.Join();
  checking_ = false;
}

void AddStationScreen::done(int result) {
  // "Back" (also Escape and the close button) stops a check that is under way.
  StopCheck();
  ScreenDialog::done(result);
}

}  // namespace kestrune
