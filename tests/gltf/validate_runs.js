// The Khronos glTF validator on what korvexa --glb and --gltf write: the sample, the fixtures
// and golden cases, every real scene of the corpus and random whole scenes. Each must convert
// with status 0 and validate with no error and no warning; the totals are printed.
//
// Usage: node validate_runs.js KORVEXA SOURCE_DIR NODE_MODULES [CORPUS_DIR] [RANDOM_SCENES]
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");
const { randomScene } = require("./scenes.js");

const [program, source, modules, corpus = "", randomCount = "100"] = process.argv.slice(2);
const korvexa = path.resolve(program);
const validator = require(path.join(modules, "gltf-validator"));

// A folder holding the scene as NAME.ASC and the files beside it, each given as [name, bytes].
function folderWith(files) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "korvexa-gltf-"));
    for (const [name, bytes] of files) fs.writeFileSync(path.join(dir, name), bytes);
    return dir;
}

// Runs korvexa with the options in dir; the run must succeed.
function convert(dir, options, name) {
    try {
        execFileSync(korvexa, [...options, name], {
            cwd: dir, env: { ...process.env, KORVEXA: dir, KORVEXA_NOSPLASH: "1" },
            stdio: ["ignore", "pipe", "pipe"], timeout: 60000,
        });
        return null;
    } catch (error) {
        return `korvexa ${options.join(" ")} ${name} ended with ${error.status}: ${error.stderr || error.message}`;
    }
}

const totals = { files: 0, errors: 0, warnings: 0, infos: 0 };
const failures = [];

async function check(label, files, forms) {
    const dir = folderWith(files);
    try {
        for (const form of forms) {
            const fault = convert(dir, [form], "SCENE");
            if (fault) {
                failures.push(`${label}: ${fault}`);
                continue;
            }
            const file = path.join(dir, form === "--glb" ? "SCENE.GLB" : "SCENE.GLTF");
            const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
                uri: path.basename(file),
                maxIssues: 20,
                externalResourceFunction: (uri) =>
                    Promise.resolve(new Uint8Array(fs.readFileSync(path.join(dir, decodeURIComponent(uri))))),
            });
            const issues = report.issues;
            totals.files++;
            totals.errors += issues.numErrors;
            totals.warnings += issues.numWarnings;
            totals.infos += issues.numInfos;
            if (issues.numErrors + issues.numWarnings > 0)
                failures.push(`${label} ${form}: ` + issues.messages.filter((m) => m.severity < 2)
                    .map((m) => `${m.code} ${m.pointer || ""} ${m.message}`).join("; "));
        }
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

// The scene named as SCENE.ASC, its object list as SCENE.LST, the library and images as named.
function filesOf(scene, list, beside) {
    const files = [["SCENE.ASC", fs.readFileSync(scene)]];
    if (list && fs.existsSync(list)) files.push(["SCENE.LST", fs.readFileSync(list)]);
    for (const file of beside) if (fs.existsSync(file)) files.push([path.basename(file), fs.readFileSync(file)]);
    return files;
}

async function main() {
    const examples = path.join(source, "examples");
    await check("the sample", filesOf(path.join(examples, "SHIP.ASC"), path.join(examples, "SHIP.LST"),
        [path.join(examples, "MATERIAL.DEF"), path.join(examples, "sailcloth.gif")]), ["--glb", "--gltf"]);
    for (const folder of ["tests/fixtures", "tests/fixtures/golden"]) {
        const dir = path.join(source, folder);
        for (const name of fs.readdirSync(dir).filter((n) => n.endsWith(".asc")).sort())
            await check(`${folder}/${name}`, filesOf(path.join(dir, name), path.join(dir, name.replace(/asc$/, "lst")),
                [path.join(dir, "MATERIAL.DEF")]), ["--glb"]);
    }
    if (corpus)
        for (const name of fs.readdirSync(corpus).filter((n) => /\.ASC$/i.test(n)).sort())
            await check(`corpus ${name}`, filesOf(path.join(corpus, name), null, []), ["--glb"]);
    const gif = fs.readFileSync(path.join(examples, "sailcloth.gif"));
    const library = fs.readFileSync(path.join(examples, "MATERIAL.DEF"));
    for (let seed = 1; seed <= Number(randomCount); seed++) {
        const { scene, list } = randomScene(seed);
        await check(`random scene ${seed}`, [["SCENE.ASC", scene], ["SCENE.LST", list],
            ["Sailcloth.gif", gif], ["MATERIAL.DEF", library]], seed % 10 === 0 ? ["--glb", "--gltf"] : ["--glb"]);
    }
    console.log(`validator: ${totals.files} files, ${totals.errors} errors, ${totals.warnings} warnings, ` +
        `${totals.infos} infos`);
    for (const failure of failures.slice(0, 20)) console.log(`FAILED ${failure}`);
    process.exit(failures.length ? 1 : 0);
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
