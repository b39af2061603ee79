#pragma once

#include <gst/gst.h>

#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "playback/icy_source_element.h"
#include "test_bed.h"

namespace kestrune {

// In `bed`, a test bed with `config`'s content on a free loopback port. A
// failed check fails the initTestCase that called this; call it last there.
inline void StartTestBed(std::unique_ptr<testbed::TestBed>& bed,
                         testbed::TestBedConfig config = testbed::DefaultTestBedConfig()) {
  config.port = 0;
  std::string error;
  bed = testbed::TestBed::Start(config, &error);
  QVERIFY2(bed != nullptr, error.c_str());
}

// As StartTestBed, for a test that plays: GStreamer playing into a fake sink,
// and stations that send more than the start mark at once. Texas Country sends
// at line rate from the first byte, so it shows "Buffering N%" a while first (a
// connect burst would start it at once); the stations without a burst, which
// drop or stall for reconnection, keep their line rate too.
inline void StartPlayingTestBed(std::unique_ptr<testbed::TestBed>& bed) {
  ::setenv("KESTRUNE_AUDIO_SINK", "fakesink sync=true", 1);
  QVERIFY(gst_init_check(nullptr, nullptr, nullptr));
  QVERIFY(RegisterIcySourceElement());
  testbed::TestBedConfig config = testbed::DefaultTestBedConfig();
  for (testbed::StationConfig& station : config.stations) {
    if (station.path == "/texas-country") {
      station.burst_bytes = 0;
    } else if (station.burst_bytes != 0) {
      station.burst_bytes = 160000;
    }
  }
  StartTestBed(bed, config);
}

}  // namespace kestrune
