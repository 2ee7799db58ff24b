#!/usr/bin/env node
// DOSBox-X under node (the WebAssembly build in npm's `emulators`), run as
// dosbox_lib.sh's dosbox_run runs DOSBox: DOS commands on a host directory
// mounted as C:, headless, bounded in time.
//
//   node dosbox_x_run.js --conf CONF --drive DIR --log LOG [--file PATH]...
//        [--plan PLAN] [--shots DIR] [--idle SECONDS] [--timeout SECONDS]
//        -- COMMAND...
//
// CONF is a DOSBox configuration ending in its [autoexec] section
// (dosbox_write_conf). DOSBox-X runs in memory: the files of DIR are handed
// to it (its C: is their copy), the commands run from C:\ in the order
// given, and when the last has ended the directory is made what C: then
// holds, every file and directory. Each --file PATH is handed over beside C:
// under its own name, for the commands to name (imgmount a NAME), and
// written back after the run. DOSBox-X's shell has no %ERRORLEVEL% and its
// `exit` does not end node, so a marker line echoed after the commands ends
// the run.
//
// PLAN, when given, types at the keyboard as the run goes on, one step a
// line; each key goes in as a real key event (press and release, through
// DOSBox-X's keyboard controller to the BIOS's INT 16h):
//   wait TEXT      until a console line holds TEXT (at most 30 s): the
//                  shell's echo of a command line, when it starts it
//   sleep SECONDS
//   key NAME...    keys 0.15 s apart, named as xdotool names them (Return,
//                  Escape, Insert, Delete, Down, F3, alt+c, y, ...)
//   text STRING    the rest of the line, a character every 0.15 s (US keys)
//   shot NAME      a picture of the screen, DIR/NAME.png (--shots DIR)
//
// The run fails (exit code 124) when it has not ended within SECONDS (120
// unless told), or, with --idle, when DOSBox-X wrote no console line for
// that long; and (exit code 1) when DOSBox-X stopped with an error. The
// directory is written back in every case. Its console lines go to LOG.
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

const options = {files: [], timeout: 120, idle: 0, commands: []};
{
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; ++i) {
    const arg = args[i];
    if (arg === "--") {
      options.commands = args.slice(i + 1);
      break;
    }
    const value = args[++i];
    if (value === undefined) usage();
    if (arg === "--conf") options.conf = value;
    else if (arg === "--drive") options.drive = value;
    else if (arg === "--log") options.log = value;
    else if (arg === "--file") options.files.push(value);
    else if (arg === "--plan") options.plan = value;
    else if (arg === "--shots") options.shots = value;
    else if (arg === "--idle") options.idle = Number(value);
    else if (arg === "--timeout") options.timeout = Number(value);
    else usage();
  }
  if (!options.conf || !options.drive || !options.log) usage();
}

function usage() {
  process.stderr.write("usage: dosbox_x_run.js --conf CONF --drive DIR --log LOG [--file PATH]... " +
                       "[--plan PLAN] [--shots DIR] [--idle S] [--timeout S] -- COMMAND...\n");
  process.exit(2);
}

// The package, installed by tools/deps.sh from tests/dos/dosbox_x/package-lock.json.
const modules = process.env.KDX_DOSBOX_X_MODULES ||
                path.join(__dirname, "..", "..", "build", "dosbox-x", "node_modules");
const dist = path.join(modules, "emulators", "dist");
if (!fs.existsSync(path.join(dist, "wdosbox-x.wasm"))) {
  process.stderr.write(`dosbox_x_run.js: no DOSBox-X in ${modules} (bash tools/deps.sh test installs it)\n`);
  process.exit(2);
}
// screenshot() builds a browser's ImageData, which node lacks.
globalThis.ImageData ??= class {
  constructor(data, width, height) {
    Object.assign(this, {data, width, height});
  }
};
require(path.join(modules, "emulators"));
const emulators = globalThis.emulators;
emulators.pathPrefix = dist + "/";

const log = fs.openSync(options.log, "a");
const note = (line) => fs.writeSync(log, line.endsWith("\n") ? line : line + "\n");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const marker = `KDX-RUN-ENDED-${process.pid}`;
const consoleLines = [];

// ------------------------------------------------------------ the drive

// The files of `dir` as the emulator's init entries under `prefix`, and
// the directories with nothing in them, which only DOS can make there.
function driveEntries(dir, prefix, entries, empty) {
  const names = fs.readdirSync(dir);
  if (names.length === 0 && prefix !== "C/") empty.push(prefix.slice(2, -1).replace(/\//g, "\\"));
  for (const name of names) {
    const full = path.join(dir, name);
    if (fs.statSync(full).isDirectory()) {
      driveEntries(full, prefix + name + "/", entries, empty);
    } else {
      entries.push({path: prefix + name, contents: new Uint8Array(fs.readFileSync(full))});
    }
  }
}

// Makes `dir` hold what the tree node holds, reading each file through the
// emulator.
async function writeBack(ci, node, emulatorPath, dir) {
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  for (const child of node.nodes || []) {
    const inside = emulatorPath + "/" + child.name;
    if (child.nodes) {
      await writeBack(ci, child, inside, path.join(dir, child.name));
    } else {
      fs.writeFileSync(path.join(dir, child.name), await ci.fsReadFile(inside));
    }
  }
}

async function writeAllBack(ci) {
  const tree = await ci.fsTree();
  const top = (name) => (tree.nodes || []).find((node) => node.name === name);
  const drive = top("C");
  if (!drive) throw new Error("the emulator holds no C: yet");
  await writeBack(ci, drive, "C", options.drive);
  for (const file of options.files) {
    if (top(path.basename(file))) fs.writeFileSync(file, await ci.fsReadFile(path.basename(file)));
  }
}

// ------------------------------------------------------------ the keyboard

// js-dos's key codes (those of GLFW): letters and digits are their capitals'
// codes, punctuation its unshifted character's.
const Keys = {
  Return: 257, Escape: 256, Tab: 258, BackSpace: 259, Insert: 260, Delete: 261, Right: 262,
  Left: 263, Down: 264, Up: 265, Prior: 266, Next: 267, Home: 268, End: 269, space: 32,
  alt: 342, shift: 340, ctrl: 341,
};
for (let n = 1; n <= 12; ++n) Keys["F" + n] = 289 + n;
const Unshifted = "`1234567890-=[]\\;',./";
const Shifted = "~!@#$%^&*()_+{}|:\"<>?";
// The key and whether Shift is held, for a character of the US layout.
function keyOfCharacter(character) {
  if (character >= "a" && character <= "z") return [character.toUpperCase().charCodeAt(0), false];
  if (character >= "A" && character <= "Z") return [character.charCodeAt(0), true];
  if (character === " ") return [Keys.space, false];
  if (Unshifted.includes(character)) return [character.charCodeAt(0), false];
  const at = Shifted.indexOf(character);
  if (at >= 0) return [Unshifted.charCodeAt(at), true];
  throw new Error(`no key for ${JSON.stringify(character)}`);
}
// "alt+c", "Insert", "y": the modifiers and the key.
function keysOfName(name) {
  const parts = name.split("+");
  const key = parts.pop();
  const held = parts.map((modifier) => {
    if (Keys[modifier] === undefined) throw new Error(`no modifier ${modifier}`);
    return Keys[modifier];
  });
  if (Keys[key] !== undefined) return [held, Keys[key]];
  const [code, shift] = keyOfCharacter(key);
  return [shift ? [...held, Keys.shift] : held, code];
}

async function press(ci, held, code) {
  for (const modifier of held) ci.sendKeyEvent(modifier, true);
  ci.sendKeyEvent(code, true);
  await sleep(40);
  ci.sendKeyEvent(code, false);
  for (const modifier of held.slice().reverse()) ci.sendKeyEvent(modifier, false);
}

async function screenshot(ci, name) {
  if (!options.shots) return;
  const image = await ci.screenshot();
  fs.mkdirSync(options.shots, {recursive: true});
  fs.writeFileSync(path.join(options.shots, name + ".png"), png(image.width, image.height, image.data));
}

async function runPlan(ci) {
  const steps = fs.readFileSync(options.plan, "utf8").split("\n").filter((line) => line.trim());
  for (const step of steps) {
    const [verb, ...rest] = step.split(" ");
    const argument = rest.join(" ");
    if (verb === "wait") {
      const until = Date.now() + 30000;
      while (!consoleLines.some((line) => line.toUpperCase().includes(argument.toUpperCase()))) {
        if (Date.now() > until) throw new Error(`no console line with ${argument} in 30 s`);
        await sleep(100);
      }
    } else if (verb === "sleep") {
      await sleep(Number(argument) * 1000);
    } else if (verb === "key") {
      for (const name of rest) {
        await press(ci, ...keysOfName(name));
        await sleep(150);
      }
    } else if (verb === "text") {
      for (const character of argument) {
        const [code, shift] = keyOfCharacter(character);
        await press(ci, shift ? [Keys.shift] : [], code);
        await sleep(150);
      }
    } else if (verb === "shot") {
      await screenshot(ci, argument);
    } else {
      throw new Error(`unknown plan step: ${step}`);
    }
    note(`(plan: ${step})`);
  }
}

// ------------------------------------------------------------ a PNG

function png(width, height, rgba) {
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits per sample
  header[9] = 6;  // RGBA
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; ++y) {
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(rows, y * (width * 4 + 1) + 1);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                        chunk("IHDR", header), chunk("IDAT", zlib.deflateSync(rows)),
                        chunk("IEND", Buffer.alloc(0))]);
}

// ------------------------------------------------------------ the run

async function main() {
  const entries = [];
  const empty = [];
  driveEntries(options.drive, "C/", entries, empty);
  // Only a directory that holds a file can be handed over, and C: must exist.
  const placeholder = "KDXRUN.$$$";
  const hollow = entries.length === 0;
  if (hollow) entries.push({path: "C/" + placeholder, contents: new Uint8Array(0)});
  for (const file of options.files) {
    entries.push({path: path.basename(file), contents: new Uint8Array(fs.readFileSync(file))});
  }
  const autoexec = ["mount c C", "c:", ...(hollow ? [`@del ${placeholder}`] : []),
                    ...empty.map((dir) => `@md C:\\${dir}`), ...options.commands, `echo ${marker}`];
  const conf = fs.readFileSync(options.conf, "utf8").trimEnd() + "\n" + autoexec.join("\n") + "\n";

  let ended;
  const end = new Promise((resolve) => (ended = resolve));
  let lastLine = Date.now();
  const started = Date.now();
  process.on("uncaughtException", (error) => ended({code: 1, why: `DOSBox-X stopped: ${error.stack || error}`}));

  const ci = await emulators.dosboxXNode([conf, ...entries]);
  ci.events().onStdout((text) => {
    lastLine = Date.now();
    // Its banner is coloured with ANSI sequences.
    for (const line of text.replace(/\x1b\[[0-9;]*m/g, "").split(/\r?\n/)) {
      if (line.trim() === marker) ended({code: 0});
      else if (line.trim()) {
        note(line);
        consoleLines.push(line);
      }
    }
  });
  ci.events().onMessage((type, ...message) => {
    if (type !== "log") note(`(${type}: ${message.join(" ")})`);
  });
  ci.events().onExit(() => ended({code: 1, why: "DOSBox-X exited before the commands ended"}));
  const clock = setInterval(() => {
    const now = Date.now();
    if (now - started > options.timeout * 1000) ended({code: 124, why: `no end within ${options.timeout} s`});
    if (options.idle && now - lastLine > options.idle * 1000) {
      ended({code: 124, why: `no console line for ${options.idle} s`});
    }
  }, 200);
  if (options.plan) {
    runPlan(ci).catch((error) => ended({code: 1, why: `the key plan failed: ${error.message}`}));
  }

  const result = await end;
  clearInterval(clock);
  if (result.why) note(`(dosbox_x_run.js: ${result.why})`);
  // A run that failed still leaves what it wrote, for the test to show.
  const written = await Promise.race([writeAllBack(ci).then(() => true), sleep(20000).then(() => false)])
      .catch((error) => note(`(dosbox_x_run.js: reading C: back failed: ${error.message})`));
  if (written === false) note("(dosbox_x_run.js: reading C: back took too long)");
  note(`(dosbox_x_run.js: ${((Date.now() - started) / 1000).toFixed(1)} s)`);
  fs.closeSync(log);
  process.exit(result.code !== 0 ? result.code : written ? 0 : 1);
}

main().catch((error) => {
  note(`(dosbox_x_run.js: ${error.stack || error})`);
  process.exit(1);
});
