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
    # Each row with its values, which the program's write checks too: under the write lock the row
    # is read again and must still hold them (the status columns aside) before it is written.
    cursor = db.execute("SELECT rowid, * FROM Recipients WHERE rowid >= ? ORDER BY rowid LIMIT ?",
                        (first, count))
    names = [d[0].lower() for d in cursor.description][1:]
    rows = cursor.fetchall()
    status = {"tavissent", "tavdatesent", "tavsendcount"}
    kept = [i for i, name in enumerate(names) if name not in status]
    update = "UPDATE Recipients SET TavIsSent = ?, TavDateSent = ?, TavSendCount = ? WHERE rowid = ?"
    start = time.perf_counter()
    for row in rows:
        rowid, values = row[0], row[1:]
        when = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")
        db.execute("BEGIN IMMEDIATE")
        now = db.execute("SELECT * FROM Recipients WHERE rowid = ?", (rowid,)).fetchone()
        if now is None or any(now[i] != values[i] or type(now[i]) is not type(values[i]) for i in kept):
            sys.exit("row %d changed" % rowid)
        if db.execute(update, (1, when, 1, rowid)).rowcount != 1:
            sys.exit("row %d was not marked" % rowid)
        db.execute("COMMIT")
    seconds = time.perf_counter() - start
    db.close()
    print("journal=%s commits=%d seconds=%.6f rate=%.1f" % (mode, len(rows), seconds, len(rows) / seconds))


if __name__ == "__main__":
    main()
