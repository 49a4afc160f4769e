// The pooled peer: nodemailer with a pool of five connections, sending the same merged
// messages as the program.
//
//     node nodemailer_peer.js ROWS_JSON PORT TEMPLATE_FILE [--static PATH] [--merged FIELD]
//
// --static attaches the same file to every message (read once); --merged the file that the
// recipient's field names (read by nodemailer for each message).
'use strict';
const fs = require('fs');
const path = require('path');
const nodemailer = require('nodemailer');

function merge(text, row) {
  for (const [name, value] of Object.entries(row))
    text = text.split('[' + name + ']').join(value === null ? '' : String(value));
  return text;
}

async function main() {
  const [rowsFile, port, templateFile, ...rest] = process.argv.slice(2);
  const options = {};
  for (let i = 0; i + 1 < rest.length; i += 2)
    options[rest[i]] = rest[i + 1];
  const staticPath = options['--static'];
  const mergedField = options['--merged'];
  const staticContent = staticPath ? fs.readFileSync(staticPath) : null;
  const attachmentsOf = row => {
    const list = [];
    if (staticPath)
      list.push({ filename: path.basename(staticPath), content: staticContent });
    if (mergedField)
      list.push({ filename: path.basename(row[mergedField]), path: row[mergedField] });
    return list;
  };
  const rows = JSON.parse(fs.readFileSync(rowsFile, 'utf8'));
  const template = fs.readFileSync(templateFile, 'utf8');
  const cut = template.indexOf('\n');
  const subject = template.slice(0, cut);
  const body = template.slice(cut + 1);
  const transport = nodemailer.createTransport({
    host: '127.0.0.1', port: Number(port), secure: false, ignoreTLS: true,
    pool: true, maxConnections: 5, maxMessages: Infinity,
  });
  const start = process.hrtime.bigint();
  const results = await Promise.allSettled(rows.map(row => transport.sendMail({
    from: { name: merge('[Company] news', row), address: 'news@example.org' },
    to: row.Email,
    subject: merge(subject, row),
    html: merge(body, row),
    attachments: attachmentsOf(row),
  })));
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  transport.close();
  const sent = results.filter(r => r.status === 'fulfilled').length;
  console.log(`sent=${sent} seconds=${seconds.toFixed(3)} rate=${(sent / seconds).toFixed(1)}`);
}

main().catch(error => { console.error(error); process.exit(1); });
