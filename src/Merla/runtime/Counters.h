// The statistics of a table. They are private to the process, and count events unless said.
#pragma once

#include "Merla/runtime/Types.h"

namespace Merla {

namespace Writer {

/// Zeroed at every attach.
struct Counters {
  U64 slotAllocs = 0;
  U64 removes = 0;
  /// Resizes that mapped the file at a new address, here and below.
  U64 slotFileMoves = 0;
  U64 bucketResizes = 0;
  U64 bucketFileMoves = 0;
  U64 tombstones = 0;
  U64 notifications = 0;
  /// The number of slots that have a live queue entry.
  U32 liveNotifications = 0;
  U64 tableSwitches = 0;
  U64 prunes = 0;
  /// The sequence of the queue's last entry.
  U64 lastSequence = 0;
  U64 queueResizes = 0;
  U64 queueFileMoves = 0;
  U32 kicksSent = 0;
  U32 connectionsAccepted = 0;
  /// The number of shadows that follow the queue.
  U32 connectedReaders = 0;
  U64 directWrites = 0;
  U64 directCommits = 0;
  U32 mounterNotifications = 0;
  /// Always 0: a writer has no remount timer.
  U32 remountTimeouts = 0;
  /// Steps of an iteration that had to search for their key.
  U64 nextRelookups = 0;
};

}  // namespace Writer

namespace Reader {

/// Of a reader or a shadow, since it was last mounted.
struct Counters {
  /// The number of entries in a shadow.
  U32 occupied = 0;
  U32 lookasideReads = 0;
  U32 bucketGrows = 0;
  U32 bucketShrinks = 0;
  U32 bucketRemaps = 0;
  U32 bucketBaseMoves = 0;
  U32 shadowGrows = 0;
  U32 shadowShrinks = 0;
  U32 slotRemaps = 0;
  /// Walks that started again because the writer changed a link.
  U32 chainRetries = 0;
  U32 slotBaseMoves = 0;
  /// Moves of a shadow's slot array.
  U32 patches = 0;
  U32 syncYields = 0;
  /// The writer's sequence that the last full pass started from.
  U64 syncSequence = 0;
  U32 tableReloads = 0;
  U32 searchSteps = 0;
  U32 noPosition = 0;
  U32 caughtUp = 0;
  U32 kicksReceived = 0;
  U32 tombstonesSkipped = 0;
  U32 notificationsApplied = 0;
  U32 conquerYields = 0;
  U32 connections = 0;
  /// The writer's sequence that the shadow has reached.
  U64 lastSequence = 0;
  U32 queueResizes = 0;
  U32 queueFileMoves = 0;
  /// Times that a key shadow found another key in the shared slot.
  U32 staleKeys = 0;
  U32 hintMisses = 0;
  U32 hashWrites = 0;
  U32 resyncs = 0;
  /// Keys that a shadow found to have moved to another slot.
  U32 relinks = 0;
  U32 mounterNotifications = 0;
  /// Retries since the table was last fully mounted.
  U32 remountTimeouts = 0;
};

}  // namespace Reader
}  // namespace Merla
