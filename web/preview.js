// The 3D preview of a world as vrml_reader.js reads it, drawn with three.js: orbit, zoom and pan
// by mouse, touch and keyboard (three.js's OrbitControls), fit to view, a headlight as VRML 1.0 browsers had, the world's
// own lights, textures from the dropped pictures, WWWAnchor links on hover and click, objects
// shown or hidden from a list, and a neutral grey view for worlds whose material is black. Beside
// the world, the conversion's glTF scene (gltf_view.js) can be shown in its place, in the same
// frame: the list hides an object in both, and the scene's cameras can be looked through.
// It draws only when something changed: an idle page costs nothing, even during a conversion.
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
        this.world = new THREE.Group();
        this.scene.add(this.world);
        // The glTF view's headlight, carried by the camera, shining where it looks.
        this.headlightNode = new THREE.DirectionalLight(0xffffff, HEADLIGHT);
        this.headlightNode.position.set(0, 0, 0);
        this.headlightNode.target.position.set(0, 0, -1);
        this.camera.add(this.headlightNode, this.headlightNode.target);
        this.scene.add(this.camera);
        this.gltf = null; // the glTF scene of the world shown (readGlb), once read
        this.showing = 0; // counts the worlds shown, so that a glTF scene read late is not shown with the next
        this.mode = 'world'; // the view asked for; the glTF one needs its scene
        this.worldCounts = '';
        // One per object: the world's mesh (null when only the glTF scene has it) and the glTF
        // scene's nodes of the same name.
        this.entries = []; // { mesh, object, own, grey, nodes, visible, item }
        this.textureCache = new Map();
        this.grey = false;
        this.scheduled = false;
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
        this.listen(parts.canvas);
        new ResizeObserver(() => this.resize()).observe(parts.canvas);
        this.resize();
    }

    say(text) {
        this.parts.message.textContent = text;
        this.parts.message.hidden = !text;
    }

    // Shows a model: { objects, lights, points, triangles }; pictures maps lower-case file names
    // to dropped Files, for the Texture2 nodes. title names the world in messages.
    show(model, pictures, title) {
        if (!this.renderer) return;
        this.clear();
        this.showing++;
        // Each world is first shown in its own colours, whatever the last one was shown in.
        this.grey = false;
        this.parts.greyToggle.setAttribute('aria-pressed', 'false');
        this.title = title;
        this.say('');
        this.worldLights = model.lights.slice(0, MOST_LIGHTS - 1);
        const missing = new Set();
        model.objects.forEach((object, index) => {
            const geometry = new THREE.BufferGeometry();
            geometry.setAttribute('position', new THREE.BufferAttribute(object.positions, 3));
            geometry.setIndex(new THREE.BufferAttribute(object.indices, 1));
            if (object.uvs) geometry.setAttribute('uv', new THREE.BufferAttribute(object.uvs, 2));
            geometry.computeBoundingSphere();
            geometry.computeBoundingBox();
            const own = this.material(object, pictures, missing);
            const grey = this.shaded({
                diffuse: [GREY, GREY, GREY], ambient: [GREY, GREY, GREY], specular: [0, 0, 0], emissive: [0, 0, 0],
                shininess: 1, opacity: 1,
            }, own.side);
            const mesh = new THREE.Mesh(geometry, own);
            mesh.userData.index = index;
            this.world.add(mesh);
            const detail = `${object.points} points, ${object.triangles} triangles${object.anchor ? ', link' : ''}${object.texture ? ', texture' : ''}`;
            const item = this.listItem(object.name === null ? '(no name)' : object.name, detail, index);
            this.entries.push({ mesh, object, own, grey, nodes: [], visible: true, item });
        });
        this.worldCounts = `${model.points} points, ${model.triangles} triangles in ${model.objects.length} object${model.objects.length === 1 ? '' : 's'}`;
        if (missing.size)
            this.say(`${[...missing].join(', ')}: not dropped, so shown without ${missing.size === 1 ? 'it' : 'them'}. Drop the picture${missing.size === 1 ? '' : 's'} to see ${missing.size === 1 ? 'it' : 'them'}.`);
        this.applyMode();
        this.viewFrom(new THREE.Vector3(...FIRST_VIEW));
    }

    // Adds the conversion's glTF scene (a promise of its GLB in an ArrayBuffer) to the world
    // shown. Its objects join the list by name, the k-th of a name with the world's k-th object
    // of that name (the world spells names in upper case); its cameras join the camera list.
    showGltf(glb) {
        if (!this.renderer) return Promise.resolve();
        const showing = this.showing;
        return glb.then(readGlb).then((gltf) => {
            if (showing !== this.showing) return disposeGltf(gltf.root);
            this.gltf = gltf;
            this.scene.add(gltf.root);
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
                    const item = this.listItem(node.name, 'in the glTF scene only', index);
                    this.entries.push({ mesh: null, object: null, nodes: [], visible: true, item });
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
            this.parts.views.find((r) => r.value === 'gltf').disabled = false;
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
        this.applyMode();
    }

    applyMode() {
        const gltf = this.viewing() === 'gltf';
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

    // What stands for the entry in the view shown.
    shown(entry) {
        if (this.viewing() === 'gltf') return entry.nodes;
        return entry.mesh ? [entry.mesh] : [];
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
    material(object, pictures, missing) {
        const m = object.material;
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
        return material;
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

    listItem(name, text, index) {
        const item = document.createElement('li');
        const label = document.createElement('label');
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.checked = true;
        box.dataset.index = index;
        box.addEventListener('change', () => this.setVisible(index, box.checked));
        label.append(box, ` ${name} `);
        const detail = document.createElement('span');
        detail.className = 'detail';
        detail.textContent = text;
        label.append(detail);
        item.append(label);
        this.parts.objects.append(item);
        return item;
    }

    clear() {
        if (!this.renderer) return;
        for (const e of this.entries) {
            if (!e.mesh) continue;
            e.mesh.geometry.dispose();
            e.own.dispose();
            e.grey.dispose();
        }
        this.entries = [];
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
        this.world.clear();
        this.parts.objects.replaceChildren();
        this.parts.counts.textContent = '';
        this.showLink(null);
    }

    setVisible(index, visible) {
        const entry = this.entries[index];
        entry.visible = visible;
        if (entry.mesh) entry.mesh.visible = visible;
        for (const node of entry.nodes) node.visible = visible;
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
        const visible = this.entries.filter((e) => e.mesh && e.visible);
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
        for (const e of this.entries) if (e.visible) for (const o of this.shown(e)) box.expandByObject(o);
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
        canvas.addEventListener('pointermove', (event) => {
            if (!down) this.hover(event);
        });
        canvas.addEventListener('pointerup', (event) => {
            const click = down && Math.abs(event.clientX - down.x) + Math.abs(event.clientY - down.y) < 4;
            down = null;
            if (click && event.button === 0) {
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
        const objects = this.entries.filter((e) => e.visible).flatMap((e) => this.shown(e));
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

    resize() {
        const canvas = this.parts.canvas;
        const width = canvas.clientWidth, height = canvas.clientHeight;
        if (!width || !height) return;
        this.renderer.setPixelRatio(window.devicePixelRatio || 1);
        this.renderer.setSize(width, height, false);
        this.camera.aspect = width / height;
        this.camera.updateProjectionMatrix();
        this.draw();
    }

    draw() {
        if (!this.renderer || this.scheduled) return;
        this.scheduled = true;
        requestAnimationFrame(() => {
            this.scheduled = false;
            const gltf = this.viewing() === 'gltf';
            // The glTF view as three.js shows a glTF scene elsewhere, in sRGB; VRML's colours are
            // the screen's values.
            this.renderer.outputColorSpace = gltf ? THREE.SRGBColorSpace : THREE.LinearSRGBColorSpace;
            this.headlightNode.visible = gltf && this.headlight;
            this.renderer.setClearColor(getComputedStyle(this.parts.canvas).getPropertyValue('--view-background').trim() || '#203040');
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
            this.renderer.render(this.scene, this.camera);
        });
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
