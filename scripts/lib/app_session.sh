# Shared by the scripts that start the app against the stand-in gateway as a user would.
# Source it; it defines functions only.

# signed_in_session URL: signs the demo phone number in at the stand-in and saves the session
# where the app keeps it (the user id in the preferences, the token in the private secrets file).
signed_in_session() {
    local url=$1 phone=13800000000 code session folder
    curl -sf -X POST -H "Content-Type: application/json" \
        -d "{\"userMobile\":\"$phone\",\"mobileCaptchaType\":\"CREATE_USER_TOKEN\"}" \
        "$url/quarnasst-account/mobile-captchas" >/dev/null
    code=$(curl -sf "$url/__control/account/captcha?userMobile=$phone" | jq -r .resContent.code)
    session=$(curl -sf -X POST "$url/quarnasst-account/tokens?userMobile=$phone&mobileCaptcha=$code&platformType=5")
    folder="$HOME/.local/share/vexo-cn"
    mkdir -p -m 700 "$HOME/.local/share" "$folder"
    jq -c "{\"auth_environment\": \"pro\", \"vexo.desktop.env\": \"pro\", \"vexo.desktop.userId\": .resContent.userId}" \
        <<<"$session" >"$folder/shared_preferences.json"
    jq -c "{\"vexo.desktop.userToken\": .resContent.userToken}" <<<"$session" >"$folder/secrets.json"
    chmod 600 "$folder/shared_preferences.json" "$folder/secrets.json"
}

# private_app_environment SCRATCH: a private home, runtime folder, no session bus and no sound
# server, so that a run reaches nothing of the user's own desktop.
private_app_environment() {
    local scratch=$1
    mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
    export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/runtime/no-session-bus"
    export PULSE_SERVER="unix:$scratch/runtime/no-sound-server"
}

# start_gateway BIN LOG: starts BIN/vexo-gateway with seeded data and points the app at it
# (VEXO_GATEWAY_URL and friends); gateway_pid holds its process.
start_gateway() {
    local bin=$1 log=$2 url
    "$bin"/vexo-gateway --port 0 --seed >"$log" 2>&1 &
    gateway_pid=$!
    for _ in $(seq 100); do grep -q "^listening on " "$log" && break; sleep 0.1; done
    url=$(sed -n "s/^listening on //p" "$log" | head -n 1)
    export VEXO_GATEWAY_URL=$url VEXO_FRONTEND_URL=$url VEXO_OSS_ENDPOINT_URL=$url
}

# measured_programs ROOT: the folder of the programs a start-up measurement runs: VEXO_FOOTPRINT_BIN
# when set (a copy of an older build/bin, say), else ROOT/build/bin, built first.
measured_programs() {
    local root=$1 bin=${VEXO_FOOTPRINT_BIN:-}
    if [[ -z $bin ]]; then
        (cd "$root" && scripts/build.sh vexo-cn vexo-gateway vexo_anchor_hello_window >/dev/null)
        bin=$root/build/bin
    fi
    (cd "$bin" && pwd)
}

# watch_maps FILE: appends "SECONDS" for each top-level window the X server maps (not override-redirect
# ones: menus, tooltips), as it maps it. Started once; one program is timed at a time.
watch_maps() {
    local file=$1
    : >"$file"
    # The reader ends when xev does; maps_pid is xev's, which nothing else ends before the server.
    xev -root -event substructure 2>/dev/null > >(while IFS= read -r line; do
        # A map's second line says whether the window is override-redirect.
        [[ ${mapped:-} == 1 && $line == *"override NO"* ]] && echo "$EPOCHREALTIME" >>"$file"
        [[ $line == MapNotify* ]] && mapped=1 || mapped=0
    done) &
    maps_pid=$!
    sleep 0.2 # xev has chosen its events
}
