// A reader of exactly the VRML 1.0 that KORVEXA writes, for the page's preview: the nodes
// Separator, WWWAnchor, Coordinate3, IndexedFaceSet, Material, MaterialBinding, ShapeHints,
// DirectionalLight, Transform, Rotation and Texture2, with the fields VRML 1.0 gives them (those
// a world of KORVEXA's can hold). Anything else is refused with a WorldError naming the line.
// A plain script, so that the page's worker takes it with importScripts; it sets
// readKorvexaWorld and WorldError on the global object.
//
// readKorvexaWorld(bytes) reads a whole world (a Uint8Array) and answers
//   { objects, lights, points, triangles }
// objects: one per IndexedFaceSet, in the world's order: { name, anchor, texture, material,
//   solid, positions, indices, uvs, points, triangles }. name is the comment after the "{" of the
//   nearest Separator that has one (KORVEXA writes the object's name there), anchor the name of
//   the WWWAnchor around it or null, texture the filename of the Texture2 in force or null.
//   material holds the first value of each of the six fields, as VRML 1.0's defaults where
//   unset. positions are the points in world coordinates (every Transform and Rotation above
//   applied), indices three per triangle (polygons become fans), uvs the default texture
//   coordinates of VRML 1.0 (from the points' bounding box) when a texture is in force, else
//   null. solid: the faces have a known counterclockwise front and the shape is closed
//   (ShapeHints), so back faces need not be drawn.
// lights: the DirectionalLights that are on: { direction (world coordinates), colour,
//   intensity }. points and triangles count them over all objects.
(function (root) {
    'use strict';

    class WorldError extends Error {
        constructor(line, message) {
            super(`line ${line}: ${message}`);
            this.name = 'WorldError';
            this.line = line;
        }
    }

    const OPEN = 1, CLOSE = 2, LIST_OPEN = 3, LIST_CLOSE = 4, WORD = 5, STRING = 6, END = 7;
    const SHOWN = { [OPEN]: '{', [CLOSE]: '}', [LIST_OPEN]: '[', [LIST_CLOSE]: ']', [END]: 'the end of the file' };

    // The fields of each property node and the kind of value each takes.
    const PROPERTIES = {
        Material: {
            ambientColor: 'colour', diffuseColor: 'colour', specularColor: 'colour',
            emissiveColor: 'colour', shininess: 'float', transparency: 'float',
        },
        MaterialBinding: { value: ['OVERALL', 'DEFAULT'] },
        ShapeHints: {
            shapeType: ['SOLID', 'UNKNOWN_SHAPE_TYPE'],
            vertexOrdering: ['COUNTERCLOCKWISE', 'CLOCKWISE', 'UNKNOWN_ORDERING'],
            faceType: ['CONVEX', 'UNKNOWN_FACE_TYPE'], creaseAngle: 'float',
        },
        DirectionalLight: { on: ['TRUE', 'FALSE'], intensity: 'float', color: 'vec3', direction: 'vec3' },
        Transform: { translation: 'vec3', rotation: 'rotation', scaleFactor: 'vec3' },
        Rotation: { rotation: 'rotation' },
        Texture2: { filename: 'string' },
        Coordinate3: { point: 'points' },
        IndexedFaceSet: { coordIndex: 'indices' },
    };
    const GROUPS = { Separator: {}, WWWAnchor: { name: 'string' } };

    const MATERIAL_DEFAULTS = {
        ambientColor: [0.2, 0.2, 0.2], diffuseColor: [0.8, 0.8, 0.8], specularColor: [0, 0, 0],
        emissiveColor: [0, 0, 0], shininess: 0.2, transparency: 0,
    };

    const decoder = new TextDecoder('latin1'); // names and links: one character per byte

    // Powers of ten up to 22 are exact doubles: a mantissa below 2^53 divided or multiplied by
    // one of them is correctly rounded, which spares a string per number on worlds of millions.
    const POW10 = [];
    for (let i = 0, p = 1; i <= 22; i++, p *= 10) POW10.push(p);

    // Splits the bytes into tokens, counting lines (a CR LF, a lone LF or a lone CR ends one).
    // Commas separate values as white space does. A comment that follows a "{" on its line is
    // kept as that brace's label.
    class Tokens {
        constructor(bytes) {
            this.b = bytes;
            this.pos = 0;
            this.line = 1;
            this.kind = 0; // the current token: its kind, where it starts and ends, its line
            this.start = 0;
            this.end = 0;
            this.tokenLine = 1;
            this.label = null; // the label of the last "{" read
        }

        next() {
            const b = this.b, n = b.length;
            let p = this.pos;
            for (;;) {
                if (p >= n) {
                    this.pos = p;
                    this.kind = END;
                    this.tokenLine = this.line;
                    return END;
                }
                const c = b[p];
                if (c === 10) {
                    this.line++;
                    p++;
                } else if (c === 13) {
                    this.line++;
                    p += b[p + 1] === 10 ? 2 : 1;
                } else if (c === 32 || c === 9 || c === 44 || c === 12) {
                    p++;
                } else if (c === 35) { // '#': a comment to the line's end
                    while (p < n && b[p] !== 10 && b[p] !== 13) p++;
                } else {
                    break;
                }
            }
            this.tokenLine = this.line;
            this.start = p;
            const c = b[p];
            if (c === 123 || c === 125 || c === 91 || c === 93) {
                this.kind = c === 123 ? OPEN : c === 125 ? CLOSE : c === 91 ? LIST_OPEN : LIST_CLOSE;
                this.end = this.pos = p + 1;
                if (this.kind === OPEN) this.readLabel();
                return this.kind;
            }
            if (c === 34) { // '"': a string, with \" and \\ inside
                p++;
                while (p < n && b[p] !== 34) {
                    if (b[p] === 92) p++;
                    else if (b[p] === 10 || (b[p] === 13 && b[p + 1] !== 10)) this.line++;
                    p++;
                }
                if (p >= n) throw new WorldError(this.tokenLine, 'a string that never ends');
                this.kind = STRING;
                this.end = p;
                this.pos = p + 1;
                return STRING;
            }
            while (p < n) {
                const d = b[p];
                if (d <= 32 || d === 44 || d === 35 || d === 34 || d === 123 || d === 125 || d === 91 || d === 93) break;
                p++;
            }
            this.kind = WORD;
            this.end = this.pos = p;
            return WORD;
        }

        // A comment after a "{" on its line, up to the line's end, is the brace's label.
        readLabel() {
            const b = this.b, n = b.length;
            let p = this.pos;
            while (p < n && (b[p] === 32 || b[p] === 9)) p++;
            this.label = null;
            if (b[p] !== 35) return;
            const from = p + 1;
            while (p < n && b[p] !== 10 && b[p] !== 13) p++;
            this.label = decoder.decode(b.subarray(from, p));
            this.pos = p;
        }

        text() {
            if (this.kind === STRING)
                return decoder.decode(this.b.subarray(this.start + 1, this.end)).replace(/\\(.)/g, '$1');
            if (this.kind === WORD) return decoder.decode(this.b.subarray(this.start, this.end));
            return SHOWN[this.kind];
        }

        fail(message) {
            throw new WorldError(this.tokenLine, message);
        }

        // The current token as a number, or NaN when it is none (VRML's form: an optional
        // sign, digits with an optional point, an optional exponent).
        number() {
            if (this.kind !== WORD) return NaN;
            const b = this.b, end = this.end;
            let p = this.start, negative = false;
            if (b[p] === 45 || b[p] === 43) negative = b[p++] === 45;
            let mantissa = 0, digits = 0, decimals = 0, seenPoint = false;
            for (; p < end; p++) {
                const c = b[p];
                if (c >= 48 && c <= 57) {
                    mantissa = mantissa * 10 + (c - 48);
                    digits++;
                    if (seenPoint) decimals++;
                } else if (c === 46 && !seenPoint) {
                    seenPoint = true;
                } else {
                    break;
                }
            }
            if (digits === 0) return NaN;
            let exponent = 0;
            if (p < end && (b[p] === 101 || b[p] === 69)) {
                p++;
                let expNegative = false;
                if (b[p] === 45 || b[p] === 43) expNegative = b[p++] === 45;
                const from = p;
                for (; p < end && b[p] >= 48 && b[p] <= 57; p++) exponent = exponent * 10 + (b[p] - 48);
                if (p === from) return NaN;
                if (expNegative) exponent = -exponent;
            }
            if (p !== end) return NaN;
            const scale = exponent - decimals;
            let value;
            if (digits <= 15 && scale >= -22 && scale <= 22)
                value = scale < 0 ? mantissa / POW10[-scale] : mantissa * POW10[scale];
            else value = Number(decoder.decode(b.subarray(this.start, end)));
            return negative ? -value : value;
        }
    }

    function identity() {
        return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0]; // 3 x 4, row by row
    }

    function multiply(a, b) { // a then b inside it: a * b
        const m = new Array(12);
        for (let r = 0; r < 3; r++) {
            for (let c = 0; c < 4; c++) {
                let v = a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c];
                if (c === 3) v += a[r * 4 + 3];
                m[r * 4 + c] = v;
            }
        }
        return m;
    }

    function rotation(x, y, z, angle) {
        const length = Math.hypot(x, y, z) || 1;
        x /= length;
        y /= length;
        z /= length;
        const c = Math.cos(angle), s = Math.sin(angle), t = 1 - c;
        return [
            t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0,
            t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0,
            t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0,
        ];
    }

    // Reads n numbers of a single value: for MF fields either bare or the first of a list.
    function readValue(t, node, field, n) {
        const values = [];
        let list = false;
        if (t.next() === LIST_OPEN) {
            list = true;
            t.next();
        }
        for (let i = 0; i < n; i++) {
            if (i > 0) t.next();
            const v = t.number();
            if (Number.isNaN(v))
                t.fail(`${node} ${field} needs ${n === 1 ? 'a number' : n + ' numbers'}, not ${t.text()}`);
            values.push(v);
        }
        if (list) { // a list: the first value counts, the rest must be whole values too
            while (t.next() !== LIST_CLOSE) {
                if (Number.isNaN(t.number()))
                    t.fail(`${node} ${field} holds ${t.text()} where a number or ] belongs`);
            }
        }
        return values;
    }

    // A growing array of numbers of one type.
    class Growing {
        constructor(Type) {
            this.a = new Type(1024);
            this.n = 0;
        }
        push(v) {
            if (this.n === this.a.length) {
                const bigger = new this.a.constructor(this.a.length * 2);
                bigger.set(this.a);
                this.a = bigger;
            }
            this.a[this.n++] = v;
        }
        done() {
            return this.a.slice(0, this.n);
        }
    }

    function readPoints(t) {
        const points = new Growing(Float64Array);
        if (t.next() !== LIST_OPEN) { // a single point
            for (let i = 0; i < 3; i++) {
                if (i > 0) t.next();
                const v = t.number();
                if (Number.isNaN(v)) t.fail(`Coordinate3 point needs numbers, not ${t.text()}`);
                points.push(v);
            }
            return points.done();
        }
        for (;;) {
            const kind = t.next();
            if (kind === LIST_CLOSE) break;
            const v = t.number();
            if (Number.isNaN(v))
                t.fail(`Coordinate3 point holds ${t.text()} where a number or ] belongs`);
            points.push(v);
        }
        if (points.n % 3 !== 0)
            t.fail(`Coordinate3 point holds ${points.n} numbers, which make no whole points`);
        return points.done();
    }

    function readIndices(t) {
        const indices = new Growing(Int32Array);
        const lines = new Growing(Int32Array); // where each index stands, for the messages
        const one = () => {
            const v = t.number();
            if (!Number.isInteger(v) || v < -1)
                t.fail(`IndexedFaceSet coordIndex holds ${t.text()} where an index${t.kind === WORD ? '' : ' or ]'} belongs`);
            indices.push(v);
            lines.push(t.tokenLine);
        };
        if (t.next() !== LIST_OPEN) {
            one();
        } else {
            while (t.next() !== LIST_CLOSE) one();
        }
        return { indices: indices.done(), lines: lines.done() };
    }

    // Reads the fields of a property node up to its "}".
    function readProperty(t, type, state, world) {
        const fields = PROPERTIES[type];
        const openLine = t.tokenLine;
        const values = {};
        for (;;) {
            const kind = t.next();
            if (kind === CLOSE) break;
            if (kind === END) t.fail(`the file ends inside the ${type} of line ${openLine}`);
            const field = t.text();
            const what = kind === WORD && Object.prototype.hasOwnProperty.call(fields, field) ? fields[field] : null;
            if (!what) t.fail(`${type} has no field ${field}`);
            if (Array.isArray(what)) {
                t.next();
                if (!what.includes(t.text())) t.fail(`${type} ${field} takes ${what.join(' or ')}, not ${t.text()}`);
                values[field] = t.text();
            } else if (what === 'string') {
                if (t.next() !== STRING) t.fail(`${type} ${field} needs a string in quotes, not ${t.text()}`);
                values[field] = t.text();
            } else if (what === 'float') {
                values[field] = readValue(t, type, field, 1)[0];
            } else if (what === 'colour' || what === 'vec3') {
                values[field] = readValue(t, type, field, 3);
            } else if (what === 'rotation') {
                values[field] = readValue(t, type, field, 4);
            } else if (what === 'points') {
                values[field] = readPoints(t);
            } else {
                values[field] = readIndices(t);
            }
        }

        switch (type) {
        case 'Material':
            state.material = Object.assign({}, MATERIAL_DEFAULTS, values);
            break;
        case 'ShapeHints':
            if ('shapeType' in values) state.solid = values.shapeType === 'SOLID';
            if ('vertexOrdering' in values) state.ordering = values.vertexOrdering;
            break;
        case 'DirectionalLight':
            if (values.on !== 'FALSE') {
                const d = values.direction || [0, 0, -1], m = state.matrix;
                world.lights.push({
                    direction: [0, 4, 8].map((r) => m[r] * d[0] + m[r + 1] * d[1] + m[r + 2] * d[2]),
                    colour: values.color || [1, 1, 1],
                    intensity: 'intensity' in values ? values.intensity : 1,
                });
            }
            break;
        case 'Transform': {
            let m = identity();
            if (values.translation) m[3] = values.translation[0], m[7] = values.translation[1], m[11] = values.translation[2];
            if (values.rotation) m = multiply(m, rotation(...values.rotation));
            if (values.scaleFactor) {
                const [x, y, z] = values.scaleFactor;
                m = multiply(m, [x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0]);
            }
            state.matrix = multiply(state.matrix, m);
            break;
        }
        case 'Rotation':
            if (values.rotation) state.matrix = multiply(state.matrix, rotation(...values.rotation));
            break;
        case 'Texture2':
            state.texture = values.filename || null;
            break;
        case 'Coordinate3':
            state.points = values.point || new Float64Array(0);
            break;
        case 'IndexedFaceSet':
            world.objects.push(makeObject(t, state, values.coordIndex || { indices: [], lines: [] }));
            break;
        }
    }

    // VRML 1.0's default texture coordinates: S runs 0 to 1 along the longest side of the points'
    // bounding box, T along the second longest, from 0 to its share of the longest.
    function defaultUvs(points) {
        const count = points.length / 3;
        const min = [Infinity, Infinity, Infinity], max = [-Infinity, -Infinity, -Infinity];
        for (let i = 0; i < points.length; i++) {
            const axis = i % 3;
            if (points[i] < min[axis]) min[axis] = points[i];
            if (points[i] > max[axis]) max[axis] = points[i];
        }
        const size = [0, 1, 2].map((a) => (count ? max[a] - min[a] : 0));
        const order = [0, 1, 2].sort((a, b) => size[b] - size[a] || a - b);
        const s = order[0], tAxis = order[1], longest = size[s] || 1;
        const uvs = new Float32Array(count * 2);
        for (let i = 0; i < count; i++) {
            uvs[i * 2] = (points[i * 3 + s] - min[s]) / longest;
            uvs[i * 2 + 1] = (points[i * 3 + tAxis] - min[tAxis]) / longest;
        }
        return uvs;
    }

    function makeObject(t, state, coordIndex) {
        const points = state.points || new Float64Array(0);
        const count = points.length / 3;
        const { indices, lines } = coordIndex;
        const triangles = new Growing(Uint32Array);
        let first = -1, previous = -1, corners = 0;
        for (let i = 0; i <= indices.length; i++) {
            const v = i < indices.length ? indices[i] : -1;
            if (v === -1) { // the polygon ends: a fan from its first corner
                first = previous = -1;
                corners = 0;
                continue;
            }
            if (v >= count)
                throw new WorldError(lines[i], `IndexedFaceSet coordIndex ${v} names no point: the Coordinate3 before it has ${count}`);
            if (corners === 0) first = v;
            else if (corners >= 2) triangles.push(first), triangles.push(previous), triangles.push(v);
            previous = v;
            corners++;
        }
        const m = state.matrix;
        const positions = new Float32Array(points.length);
        for (let i = 0; i < points.length; i += 3) {
            const x = points[i], y = points[i + 1], z = points[i + 2];
            positions[i] = m[0] * x + m[1] * y + m[2] * z + m[3];
            positions[i + 1] = m[4] * x + m[5] * y + m[6] * z + m[7];
            positions[i + 2] = m[8] * x + m[9] * y + m[10] * z + m[11];
        }
        // A mirroring transform turns counterclockwise faces clockwise.
        const det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
        const index = triangles.done();
        if (state.ordering === 'CLOCKWISE' !== det < 0)
            for (let i = 0; i < index.length; i += 3) [index[i + 1], index[i + 2]] = [index[i + 2], index[i + 1]];
        return {
            name: state.name,
            anchor: state.anchor,
            texture: state.texture,
            material: state.material,
            solid: state.solid && state.ordering !== 'UNKNOWN_ORDERING',
            positions,
            indices: index,
            uvs: state.texture ? defaultUvs(points) : null,
            points: count,
            triangles: index.length / 3,
        };
    }

    function readKorvexaWorld(bytes) {
        const header = '#VRML V1.0 ascii';
        for (let i = 0; i < header.length; i++)
            if (bytes[i] !== header.charCodeAt(i))
                throw new WorldError(1, `no VRML 1.0 world: it does not begin with ${header}`);
        const t = new Tokens(bytes);
        const world = { objects: [], lights: [] };
        // The traversal state of VRML 1.0: each group keeps a copy and restores it at its end.
        let state = {
            name: null, anchor: null, texture: null, material: Object.assign({}, MATERIAL_DEFAULTS),
            solid: false, ordering: 'UNKNOWN_ORDERING', matrix: identity(), points: null,
        };
        const open = []; // { type, line, saved }
        let rootEnded = 0;
        for (;;) {
            const kind = t.next();
            if (kind === END) {
                if (open.length) {
                    const g = open[open.length - 1];
                    t.fail(`the file ends inside the ${g.type} of line ${g.line}`);
                }
                if (!rootEnded) t.fail('the world holds no node');
                break;
            }
            if (kind === CLOSE && open.length) {
                state = open.pop().saved;
                if (!open.length) rootEnded = t.tokenLine;
                continue;
            }
            if (rootEnded) t.fail(`${t.text()} after the end of the world's Separator on line ${rootEnded}`);
            const type = t.text();
            if (kind !== WORD || !(type in PROPERTIES || type in GROUPS))
                t.fail(`${type} is no node of the VRML 1.0 that KORVEXA writes`);
            const line = t.tokenLine;
            if (t.next() !== OPEN) t.fail(`${type} must be followed by {, not ${t.text()}`);
            if (!open.length && type !== 'Separator') t.fail(`the world must be one Separator, not ${type}`);
            if (type in PROPERTIES) {
                readProperty(t, type, state, world);
                continue;
            }
            open.push({ type, line, saved: state });
            state = Object.assign({}, state);
            if (t.label !== null && type === 'Separator') state.name = t.label;
            if (type === 'WWWAnchor') { // its name comes first, before any child
                if (t.next() !== WORD || t.text() !== 'name') t.fail(`WWWAnchor needs its name first, not ${t.text()}`);
                if (t.next() !== STRING) t.fail(`WWWAnchor name needs a string in quotes, not ${t.text()}`);
                state.anchor = t.text();
            }
        }
        let points = 0, triangles = 0;
        for (const o of world.objects) {
            points += o.points;
            triangles += o.triangles;
        }
        return { objects: world.objects, lights: world.lights, points, triangles };
    }

    root.readKorvexaWorld = readKorvexaWorld;
    root.WorldError = WorldError;
})(typeof self !== 'undefined' ? self : globalThis);
