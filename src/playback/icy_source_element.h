#pragma once

#include <gst/gst.h>

#include <memory>

namespace kestrune {

class ChunkPool;

// The program's own GStreamer source ("kestruneicysrc"): a GstBaseSrc that hands the chunks of a
// ChunkPool downstream through an IcySourcePin.
//
//  - Caps by the pool's format: MPEG audio as audio/mpeg, mpegversion 1, layer 3, rate and
//    channels from the pool's format block; AAC as audio/mpeg, mpegversion 4 (or 2),
//    stream-format adts; Vorbis and Opus as application/ogg.
//  - Allocation: a buffer pool of at least one chunk per buffer, at least 2 buffers, no maximum
//    (the parser legitimately holds two chunks at once; a cap would deadlock it).
//  - An empty pool is waited on for up to kEmptyWait, woken at once by a new chunk or by unlock;
//    then an empty buffer goes downstream. The loop therefore neither spins nor floods the parser
//    with empty buffers.
//  - DISCONT is set only where the pool really discarded audio (an overflow), never for a merely
//    low pool: the parser drops its partial frame on DISCONT, which would click at every chunk.

// Registers the element type once per process; gst_init must have run. Safe from any thread.
bool RegisterIcySourceElement();

// A new source over `pool`, named `name`, with the pool's current format block copied into its
// pin. Null when the element cannot be made. The caller owns the floating reference.
GstElement* MakeIcySourceElement(std::shared_ptr<ChunkPool> pool, const char* name);

}  // namespace kestrune
