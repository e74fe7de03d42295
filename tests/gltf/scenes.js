// Random whole scenes of the kinds of lines a 3D Studio export holds: meshes mapped and not,
// faces with materials and smoothing lists, cameras with and without Near and Far, direct
// lights, spotlights and lights that are off, page footers, both line ends, numbers with a sign,
// without a leading digit or with an exponent. Each comes with an object list that gives some
// meshes a texture and a link.
"use strict";

// A small generator of our own, so that a seed names the same scenes on every host.
function generator(seed) {
    let state = seed >>> 0 || 1;
    const next = () => {
        state ^= state << 13;
        state >>>= 0;
        state ^= state >>> 17;
        state ^= state << 5;
        state >>>= 0;
        return state / 4294967296;
    };
    return {
        real: (low, high) => low + (high - low) * next(),
        whole: (low, high) => low + Math.floor((high - low + 1) * next()),
        pick: (list) => list[Math.floor(list.length * next())],
        chance: (p) => next() < p,
    };
}

// A number as exports and hand edits write it.
function number(rng, value) {
    switch (rng.whole(0, 4)) {
        case 0: return value.toExponential(3);
        case 1: return (value >= 0 ? "+" : "") + value.toFixed(2);
        case 2: return value.toFixed(4).replace(/^(-?)0\./, "$1.");
        default: return value.toFixed(6);
    }
}

const MATERIALS = ["Red plastic", "Pine wood", "Glass", "Steel", "Yellow plastic"];

function mesh(rng, lines, name, mapped) {
    const vertices = rng.whole(3, 40), faces = rng.whole(1, 60);
    lines.push(`Named object: "${name}"`, `Tri-mesh, Vertices: ${vertices}     Faces: ${faces}`);
    if (mapped) lines.push("Mapped");
    lines.push("Vertex list:");
    for (let v = 0; v < vertices; v++) {
        const xyz = [0, 1, 2].map(() => number(rng, rng.real(-500, 500)));
        let line = `Vertex ${v}:  X:${xyz[0]}     Y:${xyz[1]}     Z:${xyz[2]}`;
        if (mapped) line += `     U:${number(rng, rng.real(0, 1))}     V:${number(rng, rng.real(0, 1))}`;
        lines.push(line + (rng.chance(0.1) ? "   " : ""));
        if (rng.chance(0.02)) lines.push("", "", `                                     Page ${v}`, "", "", "");
    }
    lines.push("Face list:");
    for (let f = 0; f < faces; f++) {
        const a = rng.whole(0, vertices - 1), b = rng.whole(0, vertices - 1);
        const c = rng.chance(0.05) ? a : rng.whole(0, vertices - 1);
        lines.push(`Face ${f}:    A:${a} B:${b} C:${c} AB:1 BC:${rng.whole(0, 1)} CA:1`);
        if (rng.chance(0.8)) lines.push(`Material:"${rng.pick(MATERIALS)}"`);
        if (rng.chance(0.85)) {
            const groups = [];
            for (let g = rng.whole(0, 2); g >= 0; g--) groups.push(rng.whole(1, 32));
            lines.push(`Smoothing:  ${groups.join(", ")}`);
        }
    }
}

function camera(rng, lines, name) {
    const point = () => [0, 1, 2].map(() => number(rng, rng.real(-800, 800)));
    const at = point(), to = point();
    lines.push(`Named object: "${name}"`, `Camera (${number(rng, rng.real(15, 200))}mm)`,
        `Position:  X:${at[0]} Y:${at[1]} Z:${at[2]}`, `Target:  X:${to[0]} Y:${to[1]} Z:${to[2]}`,
        `Bank angle: ${number(rng, rng.real(-180, 180))} degrees`);
    if (rng.chance(0.5)) lines.push(`Near ${rng.whole(0, 5)} Far ${rng.whole(500, 5000)}`);
}

function light(rng, lines, name) {
    const point = () => [0, 1, 2].map(() => number(rng, rng.real(-800, 800)));
    const at = point();
    lines.push(`Named object: "${name}"`, "Direct light", `Position:  X:${at[0]} Y:${at[1]} Z:${at[2]}`,
        `Light color:  Red=${number(rng, rng.real(0, 1))} Green=${number(rng, rng.real(0, 1))} Blue=${number(rng, rng.real(0, 1))}`);
    if (rng.chance(0.5)) {
        const to = point(), hotspot = rng.real(5, 120);
        lines.push(`Spotlight to:  X:${to[0]} Y:${to[1]} Z:${to[2]}`,
            `Hotspot size: ${number(rng, hotspot)} degrees  Falloff size: ${number(rng, hotspot + rng.real(-5, 40))} degrees`);
    }
    if (rng.chance(0.2)) lines.push("Light is off");
}

// The scene's text and its object list's, for a seed.
function randomScene(seed) {
    const rng = generator(seed);
    const lines = [`Ambient light color: Red=${number(rng, rng.real(0, 1))} Green=0.3 Blue=${number(rng, rng.real(0, 1))}`, ""];
    const list = [];
    const count = rng.whole(1, 6);
    for (let i = 0; i < count; i++) {
        const kind = rng.whole(0, 5);
        if (kind === 4) camera(rng, lines, `Camera${i}`);
        else if (kind === 5) light(rng, lines, `Light${i}`);
        else {
            const mapped = rng.chance(0.5);
            mesh(rng, lines, `Object${i}`, mapped);
            if (rng.chance(0.5))
                list.push(`obj="Object${i}" texture="Sailcloth.gif" url="https://example.org/${i}.html"`);
        }
        lines.push("");
    }
    const end = rng.chance(0.5) ? "\r\n" : "\n";
    return { scene: lines.join(end) + end, list: list.join("\r\n") + "\r\n" };
}

module.exports = { randomScene };
