// Serves a folder over HTTP on 127.0.0.1 only, as a plain static host does: files with their types,
// no other headers (in particular none that isolate the page across origins). Prints the address
// once it listens; ends on SIGINT or SIGTERM.
// Usage: node tools/web/serve.js [FOLDER] [PORT]   (defaults: build-web, 8030; port 0 picks a free one)
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const root = path.resolve(process.argv[2] || 'build-web');
const port = Number(process.argv[3] || 8030);
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8', '.png': 'image/png', '.ogg': 'audio/ogg',
};

if (!fs.existsSync(path.join(root, 'index.html'))) {
  console.error(`serve: no index.html in ${root} (build the page with tools/web/build.sh)`);
  process.exit(1);
}
const server = http.createServer((request, response) => {
  let name = decodeURIComponent(new URL(request.url, 'http://host').pathname);
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(root, path.normalize(name));
  if (!file.startsWith(root + path.sep)) {
    response.writeHead(403).end();
    return;
  }
  fs.readFile(file, (error, bytes) => {
    if (error) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(bytes);
  });
});
server.listen(port, '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close(() => process.exit(0)));
