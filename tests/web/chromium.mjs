// The reader's page in Debian's headless Chromium, driven over the DevTools protocol with node's
// own WebSocket (node --experimental-websocket): for the browser test and the benchmarks.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json' };

// Serves the folder `site` on 127.0.0.1 (a free port, or `port`); resolves to the server.
// `mounts` serves other folders at paths of their own ({'/extra/': DIR}).
function serve(site, port = 0, mounts = {}) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname), root = site;
    for (const [at, dir] of Object.entries(mounts)) {
      if (name.startsWith(at)) [root, name] = [dir, name.slice(at.length - 1)];
    }
    const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                         'Content-Length': fs.statSync(file).size });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

function findChromium() {
  if (process.env.LUMO_CHROMIUM) return process.env.LUMO_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (set LUMO_CHROMIUM)');
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Opens the page of the folder `site` in a fresh Chromium whose profile lives in `work`.
export async function openPage(site, work, mounts = {}) {
  let server = await serve(site, 0, mounts);
  const url = `http://127.0.0.1:${server.address().port}/`;
  // The closed network here: nothing that would call out.
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${path.join(work, 'profile')}`, '--remote-debugging-port=0',
    '--window-size=1280,1000', 'about:blank'];
  // Chromium will not start as root inside its sandbox; nobody else needs it turned off.
  if (process.getuid?.() === 0) flags.unshift('--no-sandbox');
  const browser = spawn(findChromium(), flags, { stdio: ['ignore', 'ignore', 'pipe'] });
  const endpoint = await new Promise((resolve, reject) => {
    let err = '';
    browser.stderr.on('data', (d) => {
      err += d;
      const m = /DevTools listening on (ws:\S+)/.exec(err);
      if (m) resolve(m[1]);
    });
    browser.on('exit', (code) => reject(new Error(`chromium ended (${code}): ${err}`)));
  });

  const ws = new WebSocket(endpoint);
  await new Promise((resolve) => ws.addEventListener('open', resolve));
  let nextId = 1;
  const pending = new Map();
  ws.addEventListener('message', (e) => {
    const m = JSON.parse(e.data);
    if (m.id && pending.has(m.id)) {
      pending.get(m.id)(m);
      pending.delete(m.id);
    }
  });
  function send(method, params = {}, sessionId) {
    const id = nextId++;
    ws.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve, reject) => pending.set(id, (m) => (m.error
      ? reject(new Error(`${method}: ${m.error.message}`)) : resolve(m.result))));
  }
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const call = (method, params) => send(method, params, sessionId);
  async function evaluate(expression) {
    const r = await call('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.value;
  }
  async function until(expression, what, ms = 20000) {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(20))
      if (await evaluate(expression).catch(() => false)) return true;  // a page not loaded yet
    throw new Error(`timed out waiting for ${what}`);
  }
  // Closes the browser in order (its helpers gone too, so that its profile can be removed).
  async function close() {
    const gone = new Promise((resolve) => browser.on('exit', resolve));
    await Promise.race([send('Browser.close').catch(() => {}), sleep(5000)]);
    const killer = setTimeout(() => browser.kill('SIGKILL'), 5000);
    await gone;
    clearTimeout(killer);
    ws.close();
    server.close();
  }
  await call('Page.enable');
  // The network gone (the server stopped) and back on the same port.
  function stopServer() {
    server.closeAllConnections();
    return new Promise((resolve) => server.close(resolve));
  }
  async function startServer() {
    const port = new URL(url).port;
    server = await serve(site, Number(port), mounts);
  }
  return { url, call, evaluate, until, close, stopServer, startServer, pid: browser.pid };
}
