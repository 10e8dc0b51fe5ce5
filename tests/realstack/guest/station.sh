# Guest A, the station: BlueZ's controller emulator with one controller here
# and guest B's over the virtio console (/dev/hvc0), bluetoothd, and the operator's runs of
# btpair (station_operator.py), which write /mnt/results.json.
ROLE=station
. "$(dirname "$0")/common.sh"

# bluetoothd and the operator start first: they take the longest to come
# up, and wait for the controller (and the operator for the device) while
# the link is set up.
printf '[General]\nTemporaryTimeout = %s\n' "${TEMPORARY_TIMEOUT:-30}" > /tmp/main.conf
start_bluetooth
run_then_shut_down station_operator.py &
operator=$!

btvirt -B -l1 -s >> /mnt/station.btvirt.log 2>&1 &
n=0
while [ ! -S /tmp/bt-server-bredr ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
stty -F /dev/hvc0 raw -echo
socat /dev/hvc0,raw,echo=0 UNIX-CONNECT:/tmp/bt-server-bredr >> /mnt/station.socat.log 2>&1 &
link=$!
# The device may send only once socat holds both ends: what reaches a
# virtio console that nobody has open is dropped, and the device's
# controller would then wait for answers that never come.
n=0
until ls -l /proc/$link/fd 2>/dev/null | grep -q hvc0 && ls -l /proc/$link/fd 2>/dev/null | grep -q socket; do
    [ $n -lt 300 ] || { log "socat did not open the link"; break; }
    sleep 0.1
    n=$((n + 1))
done
say ready up
wait "$operator"
