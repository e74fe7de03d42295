// The 3D preview of a world as vrml_reader.js reads it, drawn with three.js: orbit, zoom and pan
// by mouse, touch and keyboard (three.js's OrbitControls), fit to view, a headlight as VRML 1.0 browsers had, the world's
// own lights, textures from the dropped pictures, WWWAnchor links on hover and click, objects
// shown or hidden from a list, and a neutral grey view for worlds whose material is black.
// It draws only when something changed: an idle page costs nothing, even during a conversion.
import * as THREE from 'three';
import { OrbitControls } from './three/controls/OrbitControls.js';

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
    // link (an element that shows the link under the pointer), message }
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
        this.entries = []; // { mesh, object, own, grey, item }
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
            this.entries.push({ mesh, object, own, grey, item: this.listItem(object, index) });
        });
        const counts = `${model.points} points, ${model.triangles} triangles in ${model.objects.length} object${model.objects.length === 1 ? '' : 's'}`;
        this.parts.counts.textContent = counts;
        if (missing.size)
            this.say(`${[...missing].join(', ')}: not dropped, so shown without ${missing.size === 1 ? 'it' : 'them'}. Drop the picture${missing.size === 1 ? '' : 's'} to see ${missing.size === 1 ? 'it' : 'them'}.`);
        this.updateHint();
        this.viewFrom(new THREE.Vector3(...FIRST_VIEW));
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

    listItem(object, index) {
        const item = document.createElement('li');
        const label = document.createElement('label');
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.checked = true;
        box.dataset.index = index;
        box.addEventListener('change', () => this.setVisible(index, box.checked));
        const name = object.name === null ? '(no name)' : object.name;
        label.append(box, ` ${name} `);
        const detail = document.createElement('span');
        detail.className = 'detail';
        detail.textContent = `${object.points} points, ${object.triangles} triangles${object.anchor ? ', link' : ''}${object.texture ? ', texture' : ''}`;
        label.append(detail);
        item.append(label);
        this.parts.objects.append(item);
        return item;
    }

    clear() {
        if (!this.renderer) return;
        for (const e of this.entries) {
            e.mesh.geometry.dispose();
            e.own.dispose();
            e.grey.dispose();
        }
        this.entries = [];
        for (const texture of this.textureCache.values()) texture.then((t) => t && dispose(t));
        this.textureCache.clear();
        this.world.clear();
        this.parts.objects.replaceChildren();
        this.parts.counts.textContent = '';
        this.showLink(null);
    }

    setVisible(index, visible) {
        this.entries[index].mesh.visible = visible;
        this.updateHint();
        this.draw();
    }

    setGrey(grey) {
        this.grey = grey;
        for (const e of this.entries) e.mesh.material = grey ? e.grey : e.own;
        this.parts.greyToggle.setAttribute('aria-pressed', String(grey));
        this.updateHint();
        this.draw();
    }

    // The hint of black worlds: when every visible object is black or nearly so, one line says
    // why, with the grey view's toggle; while the view is grey, it says so.
    updateHint() {
        const visible = this.entries.filter((e) => e.mesh.visible);
        const black = visible.length > 0 && visible.every((e) => {
            const m = e.object.material;
            return !e.object.texture && Math.max(...m.diffuseColor, ...m.emissiveColor) <= NEARLY_BLACK;
        });
        this.parts.hint.hidden = !black && !this.grey;
        this.parts.hintText.textContent = black ? BLACK_HINT : GREY_HINT;
    }

    // Places the camera on the given side of the visible objects, far enough to see them whole.
    viewFrom(direction) {
        const box = new THREE.Box3();
        for (const e of this.entries) if (e.mesh.visible) box.union(e.mesh.geometry.boundingBox);
        if (box.isEmpty()) box.set(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1));
        const sphere = box.getBoundingSphere(new THREE.Sphere());
        const radius = Math.max(sphere.radius, 1e-6);
        const distance = radius / Math.sin(THREE.MathUtils.degToRad(FIELD_OF_VIEW / 2)) * 1.05;
        this.controls.target.copy(sphere.center);
        this.camera.position.copy(sphere.center).addScaledVector(direction.normalize(), distance);
        this.camera.near = distance / 100;
        this.camera.far = distance * 100;
        this.camera.updateProjectionMatrix();
        this.controls.update();
        this.draw();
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
                if (hit && hit.object.anchor) window.open(hit.object.anchor, '_blank', 'noopener');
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

    pick(event) {
        const rect = this.parts.canvas.getBoundingClientRect();
        const pointer = new THREE.Vector2(
            ((event.clientX - rect.left) / rect.width) * 2 - 1, -((event.clientY - rect.top) / rect.height) * 2 + 1);
        this.raycaster.setFromCamera(pointer, this.camera);
        const meshes = this.entries.filter((e) => e.mesh.visible).map((e) => e.mesh);
        const hit = this.raycaster.intersectObjects(meshes, false)[0];
        return hit ? this.entries[hit.object.userData.index] : null;
    }

    hover(event) {
        const hit = this.pick(event);
        this.showLink(hit && hit.object.anchor ? hit : null);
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
            up: this.camera.up.toArray(), fov: FIELD_OF_VIEW,
        };
    }
}
