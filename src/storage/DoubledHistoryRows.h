#pragma once

class DatabaseQueue;

// Before pulled entries were matched with the rows pushed from here, a pull
// that brought back a recognition pushed from this device stored it a second
// time: the recognition's own row (server id -1) and a row with the
// service's id, the same user, song and time. Such a pair is one
// recognition; this merges each pair once per database file.
//
// A pair is told from two real recognitions of one song by what a
// recognition carries that another does not: its time (the instant it was
// answered, to the microsecond, sent as the push's timestamp and given back
// by the service as the entry's). Two rows pushed from here, or two entries
// with their own ids, are never a pair; each row pushed from here pairs with
// at most one entry and each entry with at most one row.
class DoubledHistoryRows {
public:
    // Marks a file as merged: its presence means the merge was made.
    static constexpr const char* kMarkTable = "history_doubles_merged";

    // Finds the rows that may be pairs; when there are any, a worker reads
    // their answers and merges the pairs, a few to a transaction, then marks
    // the file; a marked file is left as it is. The row recorded here stays
    // (its answer and time), with the service's id. It stays shown when the
    // user still saw either copy (removing one copy of a doubled recognition
    // removed the double, not the recognition); a recognition both of whose
    // copies were removed stays removed, confirmed when either removal was.
    // A write the store refuses leaves the file unmarked for the next start.
    static void mergeOnce(DatabaseQueue& queue);
    // True while a worker merges.
    static bool isMerging();
};
