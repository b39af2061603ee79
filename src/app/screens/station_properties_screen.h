#pragma once

#include "app/kit/screen_dialog.h"
#include "app/kit/scroll_pane.h"
#include "app/screens/station_field_rows.h"
#include "model/station_record.h"

namespace kestrune {

// "Station properties" (dialog 126): the station's name, address, genre, bit rate (and the codec,
// for a station of the community directory), reliability, rating and whether it is a SHOUTcast
// station, read only, in a scrollable column; menu 127 has only "Back". UI thread only; `station`
// outlives the screen.
class StationPropertiesScreen final : public ScreenDialog {
  Q_OBJECT

 public:
  // Without `shoutcast_line` (a directory that lists no SHOUTcast stations) the "SHOUTcast (TM)
  // station" row, which would say "No" for every station, is left out.
  StationPropertiesScreen(const ScreenContext& context, QWidget& owner,
                          const StationRecord& station, bool shoutcast_line = true);

  ScrollPane& pane() const { return *pane_; }

 protected:
  void OnCommand(int) override {}
  void LayOut() override;

 private:
  ScrollPane* pane_ = nullptr;  // owned by this
  StationFieldRows rows_;
};

}  // namespace kestrune
