// The door server's page: an 80x25 terminal in the PC's 16 colours, its
// line a WebSocket to the server (binary frames both ways, UTF-8 text).
(function () {
  'use strict';
  // The colours of the PC's text mode, in ANSI order.
  const pcColours = {
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
  };
  const terminal = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    theme: pcColours,
    // Block and box characters are drawn by the terminal itself, so any
    // monospace font gives them whole cells.
    customGlyphs: true,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    fontSize: 16,
    drawBoldTextInBrightColors: true,
    cursorBlink: true,
  });
  terminal.open(document.getElementById('terminal'));
  terminal.focus();

  const status = document.getElementById('status');
  const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  const socket = new WebSocket(scheme + location.host + '/line');
  socket.binaryType = 'arraybuffer';
  const encoder = new TextEncoder();

  socket.onopen = () => { status.textContent = 'Connected'; };
  socket.onmessage = (event) => {
    if (event.data instanceof ArrayBuffer) terminal.write(new Uint8Array(event.data));
  };
  socket.onclose = () => {
    status.textContent = 'Disconnected';
    terminal.options.cursorBlink = false;
  };
  terminal.onData((keys) => {
    if (socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(keys));
  });
})();
