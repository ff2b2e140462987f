#!/usr/bin/env bash
# validate_gltf.sh TOOL_DIR FILE...: runs the Khronos glTF validator on each file and fails
# when any reports an error. Exits 77 (skip) when node, npm or the package are unavailable.
set -u
dir="$1"
shift
command -v node >/dev/null 2>&1 || exit 77
command -v npm >/dev/null 2>&1 || exit 77
if [ ! -d "$dir/node_modules/gltf-validator" ]; then
  mkdir -p "$dir"
  timeout 180 npm install --silent --no-audit --no-fund --prefix "$dir" gltf-validator@2.0.0-dev.3.10 \
    >/dev/null 2>&1 || exit 77
fi
NODE_PATH="$dir/node_modules" node - "$@" <<'JS'
const fs = require('fs');
const validator = require('gltf-validator');
(async () => {
  let failed = false;
  for (const file of process.argv.slice(2)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)));
    const i = report.issues;
    console.log(`${file}: ${i.numErrors} errors, ${i.numWarnings} warnings`);
    for (const m of i.messages) if (m.severity <= 1) console.log(`  ${m.code} ${m.pointer || ''} ${m.message}`);
    if (i.numErrors > 0) failed = true;
  }
  process.exit(failed ? 1 : 0);
})().catch(e => { console.error(e); process.exit(1); });
JS
