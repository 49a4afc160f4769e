"""The peer a Linux user would write: a standard-library smtplib loop over one connection that
merges the same fields into the same subject and HTML body and marks each recipient in the same
status columns of the same SQLite table.

    python3 python_peer.py DATABASE PORT TEMPLATE_FILE [--static PATH] [--merged FIELD]

--static attaches the same file to every message (read once); --merged the file that the
recipient's field names (read for each message).
"""
import datetime
import mimetypes
import os
import smtplib
import sqlite3
import sys
import time
from email.message import EmailMessage


def merge(text, row):
    # Field by field in the table's order, as the program's merge does.
    for name in row.keys():
        value = row[name]
        text = text.replace("[" + name + "]", "" if value is None else str(value))
    return text


def attach(message, data, path):
    kind = mimetypes.guess_type(path)[0] or "application/octet-stream"
    major, minor = kind.split("/", 1)
    message.add_attachment(data, maintype=major, subtype=minor, filename=os.path.basename(path))


def main():
    database, port, template_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    options = dict(zip(sys.argv[4::2], sys.argv[5::2]))
    static_path = options.get("--static")
    merged_field = options.get("--merged")
    static_data = open(static_path, "rb").read() if static_path else None
    with open(template_file, encoding="utf-8") as f:
        subject, body = f.read().split("\n", 1)
    db = sqlite3.connect(database)
    db.row_factory = sqlite3.Row
    for column in ("TavIsSent INTEGER", "TavDateSent TEXT", "TavSendCount INTEGER DEFAULT 0"):
        try:
            db.execute("ALTER TABLE Recipients ADD COLUMN " + column)
        except sqlite3.OperationalError:
            pass
    db.commit()
    rows = db.execute("SELECT rowid AS rid, * FROM Recipients").fetchall()
    start = time.perf_counter()
    sent = 0
    with smtplib.SMTP("127.0.0.1", port) as smtp:
        for row in rows:
            fields = {k: row[k] for k in row.keys() if k != "rid"}
            message = EmailMessage()
            message["From"] = "%s <news@example.org>" % merge("[Company] news", fields)
            message["To"] = fields["Email"]
            message["Subject"] = merge(subject, fields)
            message.set_content(merge(body, fields), subtype="html")
            if static_path:
                attach(message, static_data, static_path)
            if merged_field:
                with open(fields[merged_field], "rb") as f:
                    attach(message, f.read(), fields[merged_field])
            smtp.send_message(message)
            db.execute(
                "UPDATE Recipients SET TavIsSent = 1, TavDateSent = ?, "
                "TavSendCount = coalesce(TavSendCount, 0) + 1 WHERE rowid = ?",
                (datetime.datetime.now().isoformat(" ", "seconds"), row["rid"]),
            )
            db.commit()
            sent += 1
    seconds = time.perf_counter() - start
    print("sent=%d seconds=%.3f rate=%.1f" % (sent, seconds, sent / seconds))


if __name__ == "__main__":
    main()
