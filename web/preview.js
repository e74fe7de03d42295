// The 3D preview of a world as vrml_reader.js reads it, drawn with three.js: orbit, zoom and pan
// by mouse, touch and keyboard (three.js's OrbitControls), fit to view, a headlight as VRML 1.0 browsers had, the world's
// own lights, textures from the dropped pictures, WWWAnchor links on hover and click, objects
// shown or hidden from a list, and a neutral grey view for worlds whose material is black. Beside
// the world, the conversion's glTF scene (gltf_view.js) can be shown in its place, in the same
// frame: the list hides an object in both, and the scene's cameras can be looked through.
// It draws only when something changed: an idle page costs nothing, even during a conversion.
// However large the world, it draws a part of it a frame, as much as fits in a frame's time, so
// that the page stays responsive while the picture fills; a change of view starts it again.
import * as THREE from 'three';
import { OrbitControls } from './three/controls/OrbitControls.js';
import { disposeGltf, readGlb } from './gltf_view.js';

// VRML's colours are the screen's values: no conversion between colour spaces on the way.
THREE.ColorManagement.enabled = false;

// VRML 1.0 (after Open Inventor) lights every shape with an ambient light of 0.2 besides its
// lights, through each material's ambient colour.
const AMBIENT_INTENSITY = 0.2;
// At most this bright, a colour counts as black for the hint (scenes give 0 or 0.039).
const NEARLY_BLACK = 0.06;
const BLACK_HINT = 'Every shape shown is black or nearly so in this world: the scene\'s ambient light colour (often 0 0 0 or 0.039) became every object\'s colour.';
const GREY_HINT = 'The shapes are shown in neutral grey, not in the world\'s colours.';
const GREY = 0.55;
const FIELD_OF_VIEW = 45; // VRML's default camera: heightAngle 0.785398
// The first view: from the front (VRML's camera looks down -z), a little from the right and
// above, so that faces toward the viewer are not all lit head-on by the headlight.
const FIRST_VIEW = [0.45, 0.3, 1];

const MOST_LIGHTS = 8;
// The frame's budget, counted in triangles with a share for each object's own cost: a frame that
// took less than FRAME_MS lets the next draw half as much again, a longer one makes the next as
// much smaller. A new world starts small, since a few dozen triangles that cover the view can
// take a software renderer a frame's time.
const FRAME_MS = 30;
const FIRST_BUDGET = 16;
const OBJECT_COST = 64;
// While a view that took more than a frame to draw is turned, it is drawn with this many times
// fewer pixels each way, so that it keeps up with the pointer; it is drawn sharp again once let go.
const COARSE = 4;
// The object list shows this many rows at first and more on request.
const LIST_ROWS = 200;
// The glTF view's headlight: as bright on a white face turned to it as a sunny window.
const HEADLIGHT = 2;

// The lighting of VRML 1.0's browsers, OpenGL's fixed one: emission, the ambient share, and for
// each directional light the diffuse and (Blinn-Phong, with a viewer far away) specular terms,
// a texture modulating the result. Facet normals, as a shape without normals gets; they face
// the viewer, so back faces, where shown, are lit as front ones.
const VERTEX_SHADER = `
varying vec3 vViewPosition;
varying vec2 vUv;
void main() {
    vec4 p = modelViewMatrix * vec4(position, 1.0);
    vViewPosition = p.xyz;
    vUv = uv;
    gl_Position = projectionMatrix * p;
}`;
const FRAGMENT_SHADER = `
uniform vec3 diffuse, specular, emissive, ambient;
uniform float shininess, opacity;
uniform bool useMap;
uniform sampler2D map;
uniform int lightCount;
uniform vec3 lightDirection[${MOST_LIGHTS}], lightColour[${MOST_LIGHTS}];
varying vec3 vViewPosition;
varying vec2 vUv;
void main() {
    vec3 n = normalize(cross(dFdx(vViewPosition), dFdy(vViewPosition)));
    vec3 colour = emissive + ambient * ${AMBIENT_INTENSITY.toFixed(3)};
    for (int i = 0; i < ${MOST_LIGHTS}; i++) {
        if (i >= lightCount) break;
        vec3 l = -lightDirection[i];
        float d = dot(n, l);
        if (d > 0.0) {
            vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
            colour += lightColour[i] * (diffuse * d + specular * pow(max(dot(n, h), 0.0), shininess));
        }
    }
    if (useMap) colour *= texture2D(map, vUv).rgb;
    gl_FragColor = vec4(min(colour, vec3(1.0)), opacity);
}`;

// A texture and its picture: an ImageBitmap holds its memory until it is closed.
function dispose(texture) {
    texture.dispose();
    if (texture.image && texture.image.close) texture.image.close();
}

export class Preview {
    // parts: { canvas, objects (a list element), counts, hint, hintText, greyToggle, headlightToggle, fit,
    // link (an element that shows the link under the pointer), message, views (the radio buttons
    // 'world' and 'gltf'), cameras (a select of the scene's cameras) }
    constructor(parts) {
        this.parts = parts;
        this.renderer = null;
        try {
            this.renderer = new THREE.WebGLRenderer({ canvas: parts.canvas, antialias: true, preserveDrawingBuffer: true });
        } catch (error) {
            this.say(`No 3D view: this browser gives the page no WebGL (${error.message}). The worlds can still be converted and downloaded.`);
            return;
        }
        this.renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
        // Asking for a shader's log waits for its compilation, which a software renderer takes
        // long over; the page's shaders are known to compile.
        this.renderer.debug.checkShaderErrors = false;
        this.scene = new THREE.Scene();
        this.camera = new THREE.PerspectiveCamera(FIELD_OF_VIEW, 1, 0.1, 1000);
        // The lights, shared by every material: the headlight first, then the world's.
        this.headlight = true;
        this.worldLights = [];
        this.lights = {
            lightCount: { value: 0 },
            lightDirection: { value: Array.from({ length: MOST_LIGHTS }, () => new THREE.Vector3()) },
            lightColour: { value: Array.from({ length: MOST_LIGHTS }, () => new THREE.Vector3()) },
        };
        this.world = null;
        this.newWorld();
        // The glTF view's headlight, carried by the camera, shining where it looks.
        this.headlightNode = new THREE.DirectionalLight(0xffffff, HEADLIGHT);
        this.headlightNode.position.set(0, 0, 0);
        this.headlightNode.target.position.set(0, 0, -1);
        this.camera.add(this.headlightNode, this.headlightNode.target);
        this.scene.add(this.camera);
        this.model = null; // the world shown, as the worker packs it
        this.gltf = null; // the glTF scene of the world shown (readGlb), once read
        this.glb = null; // the GLB offered and not yet read
        this.reading = null; // the reading of the glTF scene, once begun
        this.showing = 0; // counts the worlds shown, so that a glTF scene read late is not shown with the next
        this.mode = 'world'; // the view asked for; the glTF one needs its scene
        this.worldCounts = '';
        // One per object: the world's mesh (null when only the glTF scene has it) and the glTF
        // scene's nodes of the same name.
        this.entries = []; // { mesh, object, own, grey, nodes, visible, item }
        this.textureCache = new Map();
        this.materials = new Map(); // one material for all objects of the same look
        this.listed = 0; // the entries in the object list so far
        this.moreRow = null;
        this.links = false; // whether any object links somewhere: only then is the hover looked up
        this.grey = false;
        this.scheduled = false;
        // The drawing in progress: the meshes to draw, how far it has come, and the budget.
        // slow: the last view drawn whole took more than a frame.
        this.pass = { drawables: null, at: 0, offset: 0, budget: FIRST_BUDGET, drew: 0, started: 0, done: true, frames: 0, slow: false };
        this.settledWaiters = [];
        this.raycaster = new THREE.Raycaster();
        this.hovered = null;

        parts.fit.addEventListener('click', () => this.fit());
        parts.greyToggle.addEventListener('click', () => this.setGrey(!this.grey));
        parts.headlightToggle.addEventListener('change', () => {
            this.headlight = parts.headlightToggle.checked;
            this.draw();
        });
        for (const radio of parts.views) radio.addEventListener('change', () => radio.checked && this.setMode(radio.value));
        parts.cameras.addEventListener('change', () => this.lookThrough(parts.cameras.value));
        this.controls = new OrbitControls(this.camera, parts.canvas);
        this.controls.addEventListener('change', () => this.draw());
        this.coarse = false;
        this.controls.addEventListener('start', () => this.setCoarse(this.pass.slow));
        this.controls.addEventListener('end', () => this.setCoarse(false));
        this.listen(parts.canvas);
        new ResizeObserver(() => this.resize()).observe(parts.canvas);
        this.resize();
    }

    say(text) {
        this.parts.message.textContent = text;
        this.parts.message.hidden = !text;
    }

    // Shows a world as the worker packs it (worker.js, packWorld); pictures maps lower-case file
    // names to dropped Files, for the Texture2 nodes. title names the world in messages. An
    // object's mesh is made when it is first drawn (meshOf).
    show(model, pictures, title) {
        if (!this.renderer) return;
        this.clear();
        this.showing++;
        // Each world is first shown in its own colours, whatever the last one was shown in.
        this.grey = false;
        this.parts.greyToggle.setAttribute('aria-pressed', 'false');
        this.title = title;
        this.say('');
        this.model = model;
        this.worldLights = model.lights.slice(0, MOST_LIGHTS - 1);
        this.pass.budget = FIRST_BUDGET;
        this.pass.slow = false;
        this.links = model.anchors.some(Boolean);
        const missing = new Set();
        let p = 0, i = 0, u = 0;
        for (let k = 0; k < model.count; k++) {
            const object = {
                name: model.names[k], anchor: model.anchors[k], texture: model.textures[k], look: model.looks[k],
                material: model.materials[model.looks[k]], solid: model.solid[k] === 1,
            };
            const points = model.points[k], triangles = model.triangles[k];
            const at = { positions: p, indices: i, uvs: object.texture ? u : -1, points, triangles };
            p += points * 3;
            i += triangles * 3;
            if (object.texture) u += points * 2;
            const own = this.material(object, pictures, missing);
            const detail = `${points} points, ${triangles} triangles${object.anchor ? ', link' : ''}${object.texture ? ', texture' : ''}`;
            this.entries.push({
                mesh: null, object, own, grey: this.greyMaterial(own.side), at, nodes: [], visible: true,
                name: object.name === null ? '(no name)' : object.name, detail,
            });
        }
        this.worldCounts = `${model.totals.points} points, ${model.totals.triangles} triangles in ${model.count} object${model.count === 1 ? '' : 's'}`;
        if (missing.size)
            this.say(`${[...missing].join(', ')}: not dropped, so shown without ${missing.size === 1 ? 'it' : 'them'}. Drop the picture${missing.size === 1 ? '' : 's'} to see ${missing.size === 1 ? 'it' : 'them'}.`);
        this.showList(false);
        this.applyMode();
        this.viewFrom(new THREE.Vector3(...FIRST_VIEW));
    }

    // Offers the conversion's glTF scene (a promise of its GLB in an ArrayBuffer) beside the world
    // shown. It is read when first asked for, or at once when there is no world to show, so that
    // the scene costs the page's memory and time only once it is looked at.
    offerGltf(glb) {
        if (!this.renderer) return;
        this.glb = glb;
        this.parts.views.find((r) => r.value === 'gltf').disabled = false;
        if (!this.entries.length) this.readGltf();
    }

    readGltf() {
        this.reading = this.showGltf(this.glb);
        this.glb = null;
    }

    // Adds the glTF scene to the world shown. Its objects join the list by name, the k-th of a
    // name with the world's k-th object of that name (the world spells names in upper case); its
    // cameras join the camera list.
    showGltf(glb) {
        const showing = this.showing;
        return glb.then(readGlb).then((gltf) => {
            if (showing !== this.showing) return disposeGltf(gltf.root);
            this.gltf = gltf;
            this.scene.add(gltf.root);
            // The scene stands still: its nodes' places are reckoned once, not at every frame.
            gltf.root.updateMatrixWorld(true);
            gltf.root.matrixWorldAutoUpdate = false;
            const byName = new Map(); // upper-case name -> the world's entries of that name, in order
            this.entries.forEach((e, index) => {
                const key = (e.object.name || '').toUpperCase();
                if (!byName.has(key)) byName.set(key, []);
                byName.get(key).push(index);
            });
            for (const node of gltf.objects) {
                const same = byName.get(node.name.toUpperCase());
                let index = same && same.length ? same.shift() : -1;
                if (index < 0) {
                    index = this.entries.length;
                    this.entries.push({ mesh: null, object: null, nodes: [], visible: true, name: node.name, detail: 'in the glTF scene only' });
                }
                const entry = this.entries[index];
                entry.nodes.push(node);
                node.visible = entry.visible;
                node.traverse((o) => {
                    o.userData.index = index;
                });
            }
            const select = this.parts.cameras;
            gltf.cameras.forEach((camera, index) => select.add(new Option(camera.name || `Camera ${index + 1}`, String(index))));
            select.disabled = gltf.cameras.length === 0;
            this.showList(false);
            this.applyMode();
        }, (error) => {
            if (showing === this.showing) this.say(`${this.title}: the glTF scene cannot be shown: ${error.message}`);
        });
    }

    // The view shown: the glTF scene when asked for and read, else the world.
    viewing() {
        return this.mode === 'gltf' && this.gltf ? 'gltf' : 'world';
    }

    setMode(mode) {
        this.mode = mode;
        if (mode === 'gltf' && this.glb) this.readGltf();
        this.applyMode();
    }

    applyMode() {
        const gltf = this.viewing() === 'gltf';
        this.pass.drawables = null;
        this.world.visible = !gltf;
        if (this.gltf) this.gltf.root.visible = gltf;
        for (const radio of this.parts.views) radio.checked = radio.value === this.viewing();
        const g = this.gltf;
        this.parts.counts.textContent = gltf
            ? `${g.points} vertices, ${g.triangles} triangles in ${g.objects.length} object${g.objects.length === 1 ? '' : 's'}`
            : this.worldCounts;
        this.updateHint();
        this.draw();
    }

    // What stands for the entry of that index in the view shown.
    shown(index) {
        const entry = this.entries[index];
        if (this.viewing() === 'gltf') return entry.nodes;
        return entry.object ? [this.meshOf(index)] : [];
    }

    // The world's mesh of an object, made the first time it is needed.
    meshOf(index) {
        const e = this.entries[index];
        if (e.mesh) return e.mesh;
        const m = this.model, at = e.at;
        const geometry = new THREE.BufferGeometry();
        geometry.setAttribute('position', new THREE.BufferAttribute(m.positions.subarray(at.positions, at.positions + at.points * 3), 3));
        geometry.setIndex(new THREE.BufferAttribute(m.indices.subarray(at.indices, at.indices + at.triangles * 3), 1));
        if (at.uvs >= 0) geometry.setAttribute('uv', new THREE.BufferAttribute(m.uvs.subarray(at.uvs, at.uvs + at.points * 2), 2));
        e.mesh = new THREE.Mesh(geometry, this.grey ? e.grey : e.own);
        e.mesh.matrixAutoUpdate = false; // its points are in the world's frame already
        e.mesh.visible = e.visible;
        e.mesh.userData.index = index;
        this.world.add(e.mesh);
        return e.mesh;
    }

    // Looks through the scene's camera of that index, with its field of view; '' is the orbit
    // view, framed as "Fit to view" does. Turning from a camera's view goes about the point ahead
    // of it nearest the scene's middle.
    lookThrough(value) {
        if (value === '') return this.fit();
        const source = this.gltf.cameras[Number(value)];
        source.updateWorldMatrix(true, false);
        source.matrixWorld.decompose(this.camera.position, this.camera.quaternion, new THREE.Vector3());
        this.camera.fov = source.fov;
        this.camera.near = source.near;
        this.camera.far = source.far;
        this.camera.updateProjectionMatrix();
        const forward = new THREE.Vector3(0, 0, -1).applyQuaternion(this.camera.quaternion);
        const middle = this.bounds().getBoundingSphere(new THREE.Sphere()).center;
        const ahead = Math.max(middle.sub(this.camera.position).dot(forward), source.near);
        this.controls.target.copy(this.camera.position).addScaledVector(forward, ahead);
        this.draw();
    }

    // A material of the VRML lighting above; the lights' uniforms are the preview's own.
    shaded(colours, side) {
        const uniforms = { useMap: { value: false }, map: { value: null } };
        for (const [name, value] of Object.entries(colours))
            uniforms[name] = { value: Array.isArray(value) ? new THREE.Vector3(...value) : value };
        return new THREE.ShaderMaterial({
            uniforms: Object.assign(uniforms, this.lights),
            vertexShader: VERTEX_SHADER, fragmentShader: FRAGMENT_SHADER,
            side, transparent: colours.opacity < 1,
        });
    }

    // An object's Material, with its texture when the picture was dropped; back faces are left
    // out of solid shapes.
    // Objects of the same look share one.
    material(object, pictures, missing) {
        const m = object.material, key = object.look;
        if (this.materials.has(key)) return this.materials.get(key);
        const material = this.shaded({
            diffuse: m.diffuseColor, specular: m.specularColor, emissive: m.emissiveColor, ambient: m.ambientColor,
            shininess: Math.max(1, m.shininess * 128), opacity: 1 - m.transparency,
        }, object.solid ? THREE.FrontSide : THREE.DoubleSide);
        if (object.texture) {
            const name = object.texture.split(/[\\/]/).pop().toLowerCase();
            const file = pictures.get(name);
            if (!file) missing.add(object.texture);
            else this.texture(file).then((t) => {
                if (!t) return;
                material.uniforms.map.value = t;
                material.uniforms.useMap.value = true;
                this.draw();
            });
        }
        this.materials.set(key, material);
        return material;
    }

    greyMaterial(side) {
        const key = `grey ${side}`;
        if (!this.materials.has(key)) {
            this.materials.set(key, this.shaded({
                diffuse: [GREY, GREY, GREY], ambient: [GREY, GREY, GREY], specular: [0, 0, 0], emissive: [0, 0, 0],
                shininess: 1, opacity: 1,
            }, side));
        }
        return this.materials.get(key);
    }

    texture(file) {
        if (!this.textureCache.has(file)) {
            // VRML's texture coordinates start at the picture's lower left.
            this.textureCache.set(file, createImageBitmap(file, { imageOrientation: 'flipY' }).then((bitmap) => {
                const t = new THREE.Texture(bitmap);
                t.wrapS = t.wrapT = THREE.RepeatWrapping;
                t.needsUpdate = true;
                return t;
            }, () => {
                this.say(`${file.name}: not a picture this browser can read`);
                return null;
            }));
        }
        return this.textureCache.get(file);
    }

    // The object list: its first rows, then a row that shows more, so that a world of many
    // thousand objects costs the page only the rows it shows.
    showList(more) {
        if (this.moreRow) this.moreRow.remove();
        this.moreRow = null;
        const end = Math.min(this.entries.length, Math.max(this.listed + (more ? LIST_ROWS : 0), LIST_ROWS));
        const rows = document.createDocumentFragment();
        for (; this.listed < end; this.listed++) rows.append(this.listItem(this.listed));
        const rest = this.entries.length - this.listed;
        if (rest > 0) {
            this.moreRow = document.createElement('li');
            this.moreRow.className = 'more';
            const button = document.createElement('button');
            button.type = 'button';
            button.textContent = `${rest} more object${rest === 1 ? '' : 's'}: show ${Math.min(rest, LIST_ROWS)} more`;
            button.addEventListener('click', () => this.showList(true));
            this.moreRow.append(button);
            rows.append(this.moreRow);
        }
        this.parts.objects.append(rows);
    }

    listItem(index) {
        const entry = this.entries[index];
        const item = document.createElement('li');
        const label = document.createElement('label');
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.checked = entry.visible;
        box.dataset.index = index;
        box.addEventListener('change', () => this.setVisible(index, box.checked));
        label.append(box, ` ${entry.name} `);
        const detail = document.createElement('span');
        detail.className = 'detail';
        detail.textContent = entry.detail;
        label.append(detail);
        item.append(label);
        return item;
    }

    clear() {
        if (!this.renderer) return;
        for (const e of this.entries) if (e.mesh) e.mesh.geometry.dispose();
        for (const material of this.materials.values()) material.dispose();
        this.materials.clear();
        this.entries = [];
        this.listed = 0;
        this.moreRow = null;
        this.pass.drawables = null;
        this.glb = null;
        this.reading = null;
        if (this.gltf) {
            this.scene.remove(this.gltf.root);
            disposeGltf(this.gltf.root);
            this.gltf = null;
        }
        this.parts.cameras.replaceChildren(new Option('Orbit view', ''));
        this.parts.cameras.disabled = true;
        this.parts.views.find((r) => r.value === 'gltf').disabled = true;
        for (const texture of this.textureCache.values()) texture.then((t) => t && dispose(t));
        this.textureCache.clear();
        this.newWorld();
        this.parts.objects.replaceChildren();
        this.parts.counts.textContent = '';
        this.showLink(null);
    }

    // A new group for the world's meshes: Object3D.clear() takes them out one by one, searching
    // the children for each.
    newWorld() {
        this.scene.remove(this.world);
        this.world = new THREE.Group();
        this.scene.add(this.world);
    }

    setVisible(index, visible) {
        const entry = this.entries[index];
        entry.visible = visible;
        if (entry.mesh) entry.mesh.visible = visible;
        for (const node of entry.nodes) node.visible = visible;
        this.pass.drawables = null;
        this.updateHint();
        this.draw();
    }

    setGrey(grey) {
        this.grey = grey;
        for (const e of this.entries) if (e.mesh) e.mesh.material = grey ? e.grey : e.own;
        this.parts.greyToggle.setAttribute('aria-pressed', String(grey));
        this.updateHint();
        this.draw();
    }

    // The hint of black worlds: when every visible object is black or nearly so, one line says
    // why, with the grey view's toggle; while the view is grey, it says so. The world's view only.
    updateHint() {
        const visible = this.entries.filter((e) => e.object && e.visible);
        const black = visible.length > 0 && visible.every((e) => {
            const m = e.object.material;
            return !e.object.texture && Math.max(...m.diffuseColor, ...m.emissiveColor) <= NEARLY_BLACK;
        });
        this.parts.hint.hidden = (!black && !this.grey) || this.viewing() === 'gltf';
        this.parts.hintText.textContent = black ? BLACK_HINT : GREY_HINT;
    }

    // Places the camera on the given side of the visible objects, far enough to see them whole.
    viewFrom(direction) {
        const sphere = this.bounds().getBoundingSphere(new THREE.Sphere());
        const radius = Math.max(sphere.radius, 1e-6);
        const distance = radius / Math.sin(THREE.MathUtils.degToRad(FIELD_OF_VIEW / 2)) * 1.05;
        this.controls.target.copy(sphere.center);
        this.camera.position.copy(sphere.center).addScaledVector(direction.normalize(), distance);
        this.camera.near = distance / 100;
        this.camera.far = distance * 100;
        this.camera.fov = FIELD_OF_VIEW;
        this.camera.up.set(0, 1, 0);
        this.camera.updateProjectionMatrix();
        this.controls.update();
        this.parts.cameras.value = '';
        this.draw();
    }

    // The box of the visible objects of the view shown (a unit cube about the origin when none).
    bounds() {
        const box = new THREE.Box3();
        const gltf = this.viewing() === 'gltf', corner = new THREE.Vector3();
        this.entries.forEach((e, index) => {
            if (!e.visible) return;
            if (gltf) for (const o of e.nodes) box.expandByObject(o);
            else if (e.object && e.at.points) {
                box.expandByPoint(corner.fromArray(this.model.boxes, index * 6));
                box.expandByPoint(corner.fromArray(this.model.boxes, index * 6 + 3));
            }
        });
        if (box.isEmpty()) box.set(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1));
        return box;
    }

    fit() {
        if (!this.renderer) return;
        this.viewFrom(this.camera.position.clone().sub(this.controls.target));
    }

    // OrbitControls turns, moves and zooms by pointer, touch and wheel; the page adds clicks on
    // links, the hover, and its own keys (arrows turn, Shift and arrows move).
    listen(canvas) {
        let down = null;
        canvas.addEventListener('pointerdown', (event) => {
            down = { x: event.clientX, y: event.clientY };
        });
        // The hover is looked up at most once a frame, and only in a world with links: a ray
        // through a world of millions of triangles takes longer than a frame.
        let moved = null;
        canvas.addEventListener('pointermove', (event) => {
            if (down || !this.links) return;
            if (!moved) requestAnimationFrame(() => {
                this.hover(moved);
                moved = null;
            });
            moved = { clientX: event.clientX, clientY: event.clientY };
        });
        canvas.addEventListener('pointerup', (event) => {
            const click = down && Math.abs(event.clientX - down.x) + Math.abs(event.clientY - down.y) < 4;
            down = null;
            if (click && event.button === 0 && this.links) {
                const hit = this.pick(event);
                if (hit && hit.object && hit.object.anchor) window.open(hit.object.anchor, '_blank', 'noopener');
            }
        });
        canvas.addEventListener('pointercancel', () => {
            down = null;
        });
        canvas.addEventListener('keydown', (event) => {
            const c = this.controls, step = Math.PI / 36, shift = event.shiftKey, move = (canvas.clientHeight || 1) / 20;
            const keys = {
                ArrowLeft: () => (shift ? c.pan(move, 0) : c.rotateLeft(step)),
                ArrowRight: () => (shift ? c.pan(-move, 0) : c.rotateLeft(-step)),
                ArrowUp: () => (shift ? c.pan(0, move) : c.rotateUp(step)),
                ArrowDown: () => (shift ? c.pan(0, -move) : c.rotateUp(-step)),
                '+': () => c.dollyIn(1 / 0.9), '=': () => c.dollyIn(1 / 0.9), '-': () => c.dollyOut(1 / 0.9),
                f: () => this.fit(), Home: () => this.viewFrom(new THREE.Vector3(...FIRST_VIEW)),
            };
            const act = keys[event.key];
            if (!act) return;
            event.preventDefault();
            act();
        });
    }

    // The entry of the object under a point of the page ({ clientX, clientY }), or null.
    pick(event) {
        const rect = this.parts.canvas.getBoundingClientRect();
        const pointer = new THREE.Vector2(
            ((event.clientX - rect.left) / rect.width) * 2 - 1, -((event.clientY - rect.top) / rect.height) * 2 + 1);
        this.camera.updateMatrixWorld();
        this.raycaster.setFromCamera(pointer, this.camera);
        const objects = this.entries.flatMap((e, index) => (e.visible ? this.shown(index) : []));
        const hit = this.raycaster.intersectObjects(objects, true)[0];
        return hit ? this.entries[hit.object.userData.index] : null;
    }

    hover(event) {
        const hit = this.pick(event);
        this.showLink(hit && hit.object && hit.object.anchor ? hit : null);
    }

    showLink(hit) {
        if (hit === this.hovered) return;
        this.hovered = hit;
        const link = this.parts.link;
        link.replaceChildren();
        this.parts.canvas.classList.toggle('over-link', Boolean(hit));
        if (!hit) {
            link.hidden = true;
            return;
        }
        const a = document.createElement('a');
        a.href = hit.object.anchor;
        a.textContent = hit.object.anchor;
        a.target = '_blank';
        a.rel = 'noopener';
        link.append(`${hit.object.name || 'The object'} links to `, a);
        link.hidden = false;
    }

    setCoarse(coarse) {
        if (coarse === this.coarse) return;
        this.coarse = coarse;
        this.resize();
    }

    resize() {
        const canvas = this.parts.canvas;
        const width = canvas.clientWidth, height = canvas.clientHeight;
        if (!width || !height) return;
        this.renderer.setPixelRatio((window.devicePixelRatio || 1) / (this.coarse ? COARSE : 1));
        this.renderer.setSize(width, height, false);
        this.camera.aspect = width / height;
        this.camera.updateProjectionMatrix();
        this.draw();
    }

    // Starts drawing the view again, from its first part, at the next frame.
    draw() {
        if (!this.renderer) return;
        this.pass.done = false;
        this.pass.at = 0;
        this.pass.offset = 0;
        this.schedule();
    }

    schedule() {
        if (this.scheduled) return;
        this.scheduled = true;
        requestAnimationFrame(() => {
            this.scheduled = false;
            this.frame();
        });
    }

    // The meshes of the view shown, each with the triangles it has and its index in the list.
    drawables() {
        if (this.pass.drawables) return this.pass.drawables;
        const drawables = [];
        const gltf = this.viewing() === 'gltf';
        this.entries.forEach((e, index) => {
            if (!e.visible) return;
            if (!gltf) {
                if (e.object) drawables.push({ mesh: e.mesh, index, count: e.at.triangles * 3 });
                return;
            }
            for (const node of e.nodes) {
                node.traverse((o) => {
                    if (!o.isMesh) return;
                    const g = o.geometry;
                    drawables.push({ mesh: o, index, count: g.index ? g.index.count : g.attributes.position.count });
                });
            }
        });
        this.pass.drawables = drawables;
        return drawables;
    }

    // One frame's part of the view: from where the last frame stopped, as many triangles as the
    // budget holds, the rest of the meshes hidden for the frame and the picture kept between
    // frames (preserveDrawingBuffer). The frame's time, to the next frame, sets the next budget:
    // the software renderer's work shows there, not in the time of render().
    frame() {
        const pass = this.pass, now = performance.now();
        if (pass.drew) {
            const took = Math.max(now - pass.started, 1);
            if (took >= FRAME_MS) pass.budget = Math.max(1, Math.round((pass.drew * FRAME_MS) / took));
            else if (pass.drew >= pass.budget) pass.budget = Math.round(pass.budget * 1.5);
            pass.drew = 0;
        }
        if (pass.done) return;
        const drawables = this.drawables();
        if (pass.at === 0 && pass.offset === 0) {
            this.begin();
            pass.frames = 0;
        }
        pass.frames++;
        for (const d of drawables) {
            d.mesh = d.mesh || this.entries[d.index].mesh; // made since, when picked
            if (d.mesh) d.mesh.visible = false;
        }
        let left = pass.budget;
        const drawn = [];
        while (pass.at < drawables.length && left > 0) {
            const d = drawables[pass.at];
            if (!d.mesh) d.mesh = this.meshOf(d.index);
            const take = Math.min(d.count - pass.offset, Math.max(3, Math.floor(left) * 3));
            d.mesh.visible = true;
            d.mesh.geometry.setDrawRange(pass.offset, take);
            drawn.push(d);
            left -= take / 3 + (pass.offset === 0 ? OBJECT_COST : 0);
            pass.offset += take;
            if (pass.offset >= d.count) {
                pass.at++;
                pass.offset = 0;
            }
        }
        this.renderer.render(this.scene, this.camera);
        for (const d of drawables) if (d.mesh) d.mesh.visible = true;
        for (const d of drawn) d.mesh.geometry.setDrawRange(0, Infinity);
        pass.drew = pass.budget - left;
        pass.started = now;
        pass.done = pass.at >= drawables.length;
        if (pass.done && !this.coarse) pass.slow = pass.frames > 1;
        if (pass.done) for (const resolve of this.settledWaiters.splice(0)) resolve();
        this.schedule();
    }

    // The first part of a view: the picture cleared, the lights set for it.
    begin() {
        const gltf = this.viewing() === 'gltf';
        // The glTF view as three.js shows a glTF scene elsewhere, in sRGB; VRML's colours are
        // the screen's values.
        this.renderer.outputColorSpace = gltf ? THREE.SRGBColorSpace : THREE.LinearSRGBColorSpace;
        this.headlightNode.visible = gltf && this.headlight;
        this.renderer.setClearColor(getComputedStyle(this.parts.canvas).getPropertyValue('--view-background').trim() || '#203040');
        this.renderer.autoClear = false;
        this.renderer.clear();
        // The lights in the camera's space: the headlight looks where the camera does.
        this.camera.updateMatrixWorld();
        const toView = new THREE.Matrix3().setFromMatrix4(this.camera.matrixWorldInverse);
        const { lightCount, lightDirection, lightColour } = this.lights;
        let n = 0;
        if (this.headlight) {
            lightDirection.value[n].set(0, 0, -1);
            lightColour.value[n++].set(1, 1, 1);
        }
        for (const light of this.worldLights) {
            lightDirection.value[n].set(...light.direction).applyMatrix3(toView).normalize();
            lightColour.value[n++].set(...light.colour).multiplyScalar(light.intensity);
        }
        lightCount.value = n;
    }

    // A promise kept once the view is drawn whole, the glTF scene read when asked for (for tests
    // and the benchmark).
    settled() {
        return Promise.resolve(this.reading).then(() =>
            (this.pass.done ? undefined : new Promise((resolve) => this.settledWaiters.push(resolve))));
    }

    // The camera, for tests that compute where a point of the world shows: CSS pixels of the
    // canvas, the eye, the point looked at, the up direction and the vertical field of view.
    view() {
        const rect = this.parts.canvas.getBoundingClientRect();
        return {
            left: rect.left, top: rect.top, width: rect.width, height: rect.height,
            eye: this.camera.position.toArray(), target: this.controls.target.toArray(),
            up: this.camera.up.toArray(), fov: this.camera.fov, viewing: this.viewing(),
        };
    }
}
