// Verdicts of llhttp (Node's HTTP/1.1 parser, in its default strict mode) on requests, one
// hex-encoded request per line of the input file, fed one byte at a time so that the end of
// the first request is known to the byte. Prints one line per request like h11_verdicts.py:
// "complete CONSUMED BODYHEX", "more" or "error".
'use strict';
const fs = require('fs');
const { HTTPParser } = require('_http_common');

function verdict(data) {
  const parser = new HTTPParser();
  parser.initialize(HTTPParser.REQUEST, {}, 16 * 1024);
  let done = false;
  const body = [];
  parser[HTTPParser.kOnHeadersComplete] = () => 0;
  parser[HTTPParser.kOnBody] = (chunk) => { if (!done) body.push(Buffer.from(chunk)); };
  parser[HTTPParser.kOnMessageComplete] = () => { done = true; };
  for (let i = 0; i < data.length; i++) {
    const r = parser.execute(data.subarray(i, i + 1));
    if (done) return `complete ${i + 1} ${Buffer.concat(body).toString('hex')}`;
    if (r instanceof Error) return 'error';
  }
  return 'more';
}

const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((l) => l.length);
process.stdout.write(lines.map((l) => verdict(Buffer.from(l, 'hex'))).join('\n') + '\n');
