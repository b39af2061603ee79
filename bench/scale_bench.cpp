// Scale figures for thousands of favorites and long result pages (see scale_bench.md): start-up
// load, a delete from 10,000 favorites, a 3,000-station search page filled on a visible screen,
// and the CPU of the favorites' lookups. Runs offscreen against an in-process test bed; prints
// one line per figure.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/screen_ids.h"
#include "app/main_window.h"
#include "app/screens/list_screen.h"
#include "app/screens/station_screen_ids.h"
#include "app/services/app_services.h"
#include "directory/directory_requests.h"
#include "directory/refresh_worker.h"
#include "scripted_prompter.h"
#include "test_bed.h"

namespace kestrune {
namespace {

// Runs the event loop until `done` or `seconds` have passed; false on the time-out.
template <typename Done>
bool WaitUntil(Done done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "timed out\n");
      return false;
    }
    // The 50 ms cap one pass, so a steady flow of events cannot keep the condition and the
    // deadline from being looked at again.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

double CpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Counts the CPU time of all threads in the process, so figures taken with it include background
// workers and, for the search page, the in-process test bed.
double ProcessCpu() {
  return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// Counts the calling thread alone, so both readings of a span must be taken on the thread that
// does the work.
double ThreadCpu() {
  return CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// A high-water mark that never falls, in KiB on Linux: a difference shows only growth beyond the
// highest use so far, not memory given back.
long PeakRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Writes a settings file of `count` stations with distinct names and addresses. The count is in
// the file name, so 1000 gives settings-1000.xml; start-up and delete both use settings-10000.xml,
// and the later one writes it afresh. A file that cannot be opened ends the whole program with
// status 1.
std::filesystem::path WriteFavorites(const QTemporaryDir& dir, int count) {
  std::string xml = "<?xml version=\"1.0\"?>\n<kestrune><version>1.8</version><stations>";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    xml += "<station><name>Favorite station " + n + "</name><url>http://host" + n +
           ".example:8000/stream</url><genre>Jazz</genre><bitrate>128</bitrate></station>";
  }
  xml += "</stations></kestrune>\n";
  const std::filesystem::path path =
      dir.filePath(QStringLiteral("settings-%1.xml").arg(count)).toStdString();
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::WriteOnly)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  file.write(xml.data(), static_cast<qint64>(xml.size()));
  return path;
}

// Start-up: the settings with `count` favorites loaded and the main window built (its list
// filled). Nothing answers on the directory port, so the refresh ends at its first lookup.
void StartUp(const QTemporaryDir& dir, int count) {
  // Writing the file comes before the first reading, so the load figure covers only what
  // AppServices does with it.
  const std::filesystem::path path = WriteFavorites(dir, count);
  ScriptedPrompter prompter;
  const double before = ProcessCpu();
  AppServices services(path, "127.0.0.1:1");
  const double loaded = ProcessCpu();
  MainWindow window(services, prompter, QSize(240, 320), GraphThreadProc{}, nullptr);
  const double built = ProcessCpu();
  std::printf("start-up %6d favorites: load %.3f s CPU, window %.3f s CPU, %u kept\n", count,
              loaded - before, built - loaded, services.settings().Count());
  // Closing goes on through the event loop, so the loop has to run before the locals go. They are
  // destroyed in reverse order, the window before the services it uses.
  window.RunCommand(command::kClose);
  WaitUntil([&] { return window.shut_down(); }, 20);
}

// A delete from the middle of 10,000 favorites on the shown favorites screen.
void DeleteFromTenThousand(const QTemporaryDir& dir) {
  const std::filesystem::path path = WriteFavorites(dir, 10000);
  ScriptedPrompter prompter;
  AppServices services(path, "127.0.0.1:1");
  MainWindow window(services, prompter, QSize(240, 320), GraphThreadProc{}, nullptr);
  ListScreenRequest request;
  request.kind = ListKind::kFavorites;
  request.initial_selection = 5000;
  // The screen gets a pointer to the live settings, so the count printed at the end shows whether
  // the delete went through: 9999 when it did.
  request.stations = &services.settings();
  // An earlier, higher peak, such as that of the 20,000-favorite start-up in a full run, hides
  // growth below it and can leave this figure at 0.
  const long rss_before = PeakRssKib();
  const double open_cpu = ProcessCpu();
  const auto open_wall = std::chrono::steady_clock::now();
  ListScreen list(window.StationScreens(), window, std::move(request));
  list.resize(240, 320);
  list.show();
  // Painting and other queued work of the show run here, so they count towards opening and not
  // towards the delete.
  QCoreApplication::processEvents();
  const double opened_cpu = ProcessCpu();
  const auto opened_wall = std::chrono::steady_clock::now();
  // Set before the command, so that a question asked during the delete finds its answer.
  prompter.answers = {BoxAnswer::kYes};
  list.RunCommand(station_screen::kDelete);
  QCoreApplication::processEvents();
  const double deleted_cpu = ProcessCpu();
  const auto deleted_wall = std::chrono::steady_clock::now();
  using ms = std::chrono::duration<double, std::milli>;
  std::printf(
      "favorites screen of 10000: open %.3f s CPU (%.0f ms), delete %.3f s CPU (%.0f ms), "
      "peak RSS +%ld MiB, %u left\n",
      opened_cpu - open_cpu, ms(opened_wall - open_wall).count(), deleted_cpu - opened_cpu,
      ms(deleted_wall - opened_wall).count(), (PeakRssKib() - rss_before) / 1024,
      services.settings().Count());
  list.RunCommand(command::kBack);
  window.RunCommand(command::kClose);
  WaitUntil([&] { return window.shut_down(); }, 20);
}

std::string Catalogue(int stations) {
  std::string text = "[catalogue]\nknown_id=KS-BENCH\npage_size=" + std::to_string(stations) +
                     "\ngenre=Jazz\nnews=Bench\n";
  for (int i = 0; i < stations; ++i) {
    const std::string n = std::to_string(i);
    text += "[station]\nname=Station " + n + "\nurl=http://h" + n +
            ".example/\ngenre=Jazz\nbitrate=128\nreliability=90\nrating=4\nserver=SHOUTcast\n";
  }
  return text;
}

// The first page of a SHOUTcast search with `stations` results, filled after the screen shows.
void SearchPage(testbed::TestBed& bed, int stations) {
  QTemporaryDir dir;
  ScriptedPrompter prompter;
  AppServices services(std::nullopt, bed.HostPort());
  MainWindow window(services, prompter, QSize(240, 320), GraphThreadProc{}, nullptr);
  // The start-up refresh has to end first, or its CPU time would fall into the figures below.
  WaitUntil([&] { return !window.refresh_worker().IsRunning(); }, 60);
  {
    // The request and its parsing alone, to tell them from the filling of the screen.
    StationList alone;
    SearchQuery query;
    query.text = "Station";
    query.shoutcast = true;
    query.page = 1;
    const double before = ProcessCpu();
    Search(services.client(), query, services.identity().Get(), alone);
    std::printf("search request of %u stations alone: %.3f s CPU\n", alone.Count(),
                ProcessCpu() - before);
  }
  // Declared before the screen, which fills it through the pointer in the request, so that it
  // outlives the screen.
  StationList results;
  ListScreenRequest request;
  request.kind = ListKind::kShoutcastResults;
  request.item_bitmap = &window.resources().list_bitmap();
  request.search_text = "Station";
  request.stations = &results;
  ListScreen list(window.StationScreens(), window, std::move(request));
  list.resize(240, 320);
  const double before = ProcessCpu();
  const auto wall = std::chrono::steady_clock::now();
  list.show();
  WaitUntil([&] { return list.first_page_done(); }, 120);
  QCoreApplication::processEvents();
  const double after = ProcessCpu();
  std::printf(
      "search page of %d: %.3f s CPU (%.0f ms), %u stations shown\n", stations, after - before,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count(),
      results.Count());
  list.RunCommand(command::kBack);
  window.RunCommand(command::kClose);
  WaitUntil([&] { return window.shut_down(); }, 20);
}

// The lookups of `count` favorites, one after the other, on this thread.
void Lookups(testbed::TestBed& bed, int count) {
  DirectoryClient client(bed.HostPort());
  // The identity comes from this function as a fixed text, the known_id of the catalogue, so no
  // identity request is in the figure.
  IdentityStore identity([] { return DirectoryResult<std::string>{0, std::string("KS-BENCH")}; });
  AppSettings favorites;
  for (int i = 0; i < count; ++i) {
    StationFields fields;
    fields.url = "h" + std::to_string(i) + ".example/";
    favorites.Add(std::move(fields));
  }
  std::atomic<bool> lists_pending{false};
  const double before = ThreadCpu();
  // Called directly rather than through a worker, so that ThreadCpu sees the work. The snapshot of
  // the favorites is taken inside the measured span too.
  const RefreshResult result =
      RunRefresh(client, identity, SnapshotFavorites(favorites), lists_pending);
  const double after = ThreadCpu();
  // Time per lookup in milliseconds: 0.25 s for 500 lookups is 0.25 * 1000 / 500 = 0.50.
  std::printf("%d lookups: %.3f s CPU on the refresh thread (%.2f ms each), %zu answered\n", count,
              after - before, (after - before) * 1000 / count, result.stations.size());
}

}  // namespace
}  // namespace kestrune

// Without an argument, or with an empty one, all figures run; startup, delete, page or lookups
// picks one. Another word matches nothing, and the program ends with 0 and prints no figure.
int main(int argc, char** argv) {
  using namespace kestrune;
  // Has to be set before the QApplication, which picks its platform plugin while it is built.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string only = argc > 1 ? argv[1] : "";
  QTemporaryDir dir;
  if (only.empty() || only == "startup") {
    for (const int count : {1000, 10000, 20000}) {
      StartUp(dir, count);
    }
  }
  if (only.empty() || only == "delete") {
    DeleteFromTenThousand(dir);
  }
  if (only.empty() || only == "page" || only == "lookups") {
    testbed::TestBedConfig config = testbed::DefaultTestBedConfig();
    config.port = 0;
    config.catalogue_text = Catalogue(3000);
    std::string error;
    std::unique_ptr<testbed::TestBed> bed = testbed::TestBed::Start(config, &error);
    if (!bed) {
      std::fprintf(stderr, "test bed: %s\n", error.c_str());
      return 1;
    }
    if (only.empty() || only == "page") {
      SearchPage(*bed, 3000);
    }
    if (only.empty() || only == "lookups") {
      Lookups(*bed, 500);
    }
  }
  return 0;
}
