"""What SQLite itself reaches on a recipients file: the same UPDATE of the three status columns
that a mailing writes for each recipient, one commit per row, as fast as the file allows. It
leaves the file's journal mode and the connection's settings as SQLite has them, as the program
does, so the rate is the ceiling the program's status writes can reach on that file and disk.

    python3 sqlite_commits.py DATABASE FIRST COUNT

Marks the recipients FIRST to FIRST + COUNT - 1 (by rowid, from 1); the status columns are added
first, with the program's own types, when the table does not have them yet. Prints the
journal mode, the number of commits, the seconds they took and their rate.
"""
import datetime
import sqlite3
import sys
import time


def main():
    database, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    # Autocommit: each statement is its own transaction, as each of the program's status writes.
    db = sqlite3.connect(database, isolation_level=None)
    for column in ("TavIsSent YESNO", "TavDateSent DATE", "TavSendCount INTEGER DEFAULT 0"):
        try:
            db.execute("ALTER TABLE Recipients ADD COLUMN " + column)
        except sqlite3.OperationalError:
            pass  # there already
    db.execute("UPDATE Recipients SET TavSendCount = 0 WHERE TavSendCount IS NULL")
    mode = db.execute("PRAGMA journal_mode").fetchone()[0]
    # Each row with its address, which the program's write checks too: the row must still hold it.
    rows = db.execute("SELECT rowid, Email FROM Recipients WHERE rowid >= ? ORDER BY rowid LIMIT ?",
                      (first, count)).fetchall()
    update = ("UPDATE Recipients SET TavIsSent = ?, TavDateSent = ?, TavSendCount = ? "
              "WHERE rowid = ? AND Email IS ? COLLATE BINARY")
    start = time.perf_counter()
    for rowid, email in rows:
        when = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")
        if db.execute(update, (1, when, 1, rowid, email)).rowcount != 1:
            sys.exit("row %d was not marked" % rowid)
    seconds = time.perf_counter() - start
    db.close()
    print("journal=%s commits=%d seconds=%.6f rate=%.1f" % (mode, len(rows), seconds, len(rows) / seconds))


if __name__ == "__main__":
    main()
