// Validates one .gltf or .glb file with the Khronos glTF validator: prints the counts and every message,
// exits 1 when there are errors (2 when the validator could not run).
'use strict';
const fs = require('fs');
const path = require('path');

const [validatorDir, file] = process.argv.slice(2);
if (!validatorDir || !file) {
    console.error('usage: node gltf_validate.js VALIDATOR_DIR FILE');
    process.exit(2);
}
const validator = require(path.join(validatorDir, 'node_modules', 'gltf-validator'));
const folder = path.dirname(file);

// Buffers and images the file names, beside it.
function readResource(uri) {
    return new Promise((resolve, reject) => {
        fs.readFile(path.resolve(folder, decodeURIComponent(uri)), (error, data) => {
            if (error) reject(error.toString());
            else resolve(new Uint8Array(data));
        });
    });
}

validator
    .validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 0,
        externalResourceFunction: readResource,
    })
    .then((report) => {
        const issues = report.issues;
        console.log(`validator ${report.validatorVersion}: errors=${issues.numErrors} ` +
                    `warnings=${issues.numWarnings} infos=${issues.numInfos} hints=${issues.numHints}`);
        const severities = ['error', 'warning', 'info', 'hint'];
        for (const message of issues.messages)
            console.log(`${severities[message.severity]} ${message.code} ${message.pointer || ''}: ${message.message}`);
        process.exit(issues.numErrors === 0 ? 0 : 1);
    })
    .catch((error) => {
        console.error(`validator failed: ${error}`);
        process.exit(2);
    });
