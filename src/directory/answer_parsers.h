#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "directory/genre_list.h"
#include "directory/news_list.h"
#include "directory/station_update.h"
#include "model/station_list.h"
#include "model/xml_document.h"

namespace kestrune {

// Pure functions from the bytes of a directory answer to what the request wants of it; no
// network, no shared state, so any thread may call them and the fuzzers feed them anything.

// The answer's document: from the first "<?xml" on (from the start when there is none) up to the
// first zero byte, read as UTF-8 or, failing that, Windows-1252. None when it is not XML.
std::optional<XmlDocument> AnswerToDocument(std::string_view answer);

// The text of the first `id` element, trimmed of every byte of 32 or less at both ends. None
// without an `id` element or when its text has 128 characters or more.
std::optional<std::string> ParseIdentityAnswer(std::string_view answer);

// Every non-empty `genre` text in document order, in a list with one slot per `genre` element.
std::optional<GenreList> ParseGenresAnswer(std::string_view answer);

// Adds each `station` element's station to `list` through StationList::Add (so duplicates are
// skipped and "http://" is dropped). Child names are matched exactly; a later one of the same
// name wins. False, with `list` untouched, when the answer is not XML.
bool ParseSearchAnswer(std::string_view answer, StationList& list);

// What the first `station` element says, its child names matched ignoring letter case. None
// without a `station` element or when it is empty.
std::optional<StationUpdate> ParseLookupAnswer(std::string_view answer);

// Every non-empty `news` text in document order.
std::optional<NewsList> ParseNewsAnswer(std::string_view answer);

}  // namespace kestrune
