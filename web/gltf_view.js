// The glTF scene of a conversion as three.js's GLTFLoader reads it from the GLB's bytes, for the
// preview's second view: the scene's meshes with their normals, texture coordinates and a
// material per primitive, its cameras, its KHR_lights_punctual lights, and its ambient colour
// (KORVEXA keeps it in the scene's extras) as an ambient light.
import * as THREE from 'three';
import { GLTFLoader } from './three/loaders/GLTFLoader.js';

// The loader's work, a slice at a time: a scene of many thousand nodes would keep the page's
// thread for seconds if read in one go.
const SLICE_MS = 20;

// Reads the nodes before the loader builds the scene from them (it takes them from its cache),
// giving the page its turn whenever a slice's time is up.
function inSlices(parser) {
    return {
        name: 'korvexa_in_slices',
        async beforeRoot() {
            let since = performance.now();
            for (let i = 0; i < (parser.json.nodes || []).length; i++) {
                await parser.getDependency('node', i);
                if (performance.now() - since < SLICE_MS) continue;
                await new Promise((resolve) => setTimeout(resolve));
                since = performance.now();
            }
        },
    };
}

// A promise of { root, objects, cameras, points, triangles } from the GLB in an ArrayBuffer: root
// the scene to add; objects its mesh nodes in the scene's order, each named as the scene names
// its object; cameras the scene's PerspectiveCameras, in root.
export function readGlb(buffer) {
    return new GLTFLoader().register(inSlices).parseAsync(buffer, '').then((gltf) => {
        const root = gltf.scene;
        const ambient = root.userData.ambientColor;
        // A fill light of the scene's colour, as three.js's physical lights take one: it brightens
        // the faces that no light reaches without flattening the others.
        if (ambient) root.add(new THREE.AmbientLight(new THREE.Color(...ambient), 1));
        let points = 0, triangles = 0;
        const objects = root.children.filter((node) => {
            let mesh = false;
            node.traverse((o) => {
                if (!o.isMesh) return;
                mesh = true;
                points += o.geometry.attributes.position.count;
                triangles += (o.geometry.index ? o.geometry.index.count : o.geometry.attributes.position.count) / 3;
            });
            return mesh;
        });
        return { root, objects, cameras: gltf.cameras, points, triangles };
    });
}

// Gives back what the scene holds on the GPU and in memory: geometries, materials, textures and
// their pictures.
export function disposeGltf(root) {
    root.traverse((o) => {
        if (!o.isMesh) return;
        o.geometry.dispose();
        for (const material of Array.isArray(o.material) ? o.material : [o.material]) {
            for (const value of Object.values(material)) {
                if (!value || !value.isTexture) continue;
                value.dispose();
                if (value.image && value.image.close) value.image.close();
            }
            material.dispose();
        }
    });
}
