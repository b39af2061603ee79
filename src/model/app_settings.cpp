/*
 * Tidies an identity or a feed before storing it, so that an empty identity and an absent one look
 * alike to readers.
 */
#include "model/app_settings.h"

namespace kestrune {

void AppSettings::SetIdentity(const OptionalText& identity) {
  if (identity && !identity->empty()) {
    identity_ = identity;
  } else {
    identity_.reset();
  }
}

void AppSettings::AddFeed(const OptionalText& name, const OptionalText& address) {
  if (!address) {
    return;
  }
  // A name that is present but empty stays empty; the address stands in just for an absent one.
  feeds_.push_back(FeedRecord{name ? *name : *address, *address});
}

}  // namespace kestrune
