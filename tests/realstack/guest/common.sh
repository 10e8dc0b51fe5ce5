# What both guests do first: the settings of the run, the Bluetooth modules,
# a system bus and bluetoothd of their own. Sourced by station.sh and
# device.sh with ROLE set.
set -u
set -a
. /mnt/env
set +a
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
log() { echo "$ROLE: $*" >> /mnt/$ROLE.log; }
say() { echo "$1" > "/mnt/$ROLE.$2.tmp" && mv "/mnt/$ROLE.$2.tmp" "/mnt/$ROLE.$2"; }
# Waits for the other guest's (or the host's) flag file /mnt/$1.
await() {
    n=0
    while [ ! -e "/mnt/$1" ]; do
        sleep 0.1
        n=$((n + 1))
        [ $n -lt 3000 ] || { log "no $1"; shutdown_now; }
    done
}
shutdown_now() { sync; echo o > /proc/sysrq-trigger; sleep 10; }
# bluetoothd with /tmp/main.conf, and btmon recording its traffic, both
# logging to /mnt under the guest's role.
start_bluetooth() {
    /usr/libexec/bluetooth/bluetoothd -n -d -f /tmp/main.conf >> /mnt/$ROLE.bluetoothd.log 2>&1 &
    btmon -w /mnt/$ROLE.btsnoop >/dev/null 2>&1 &
}
# Runs the guest's Python side ($1, beside this file) to its end, notes how
# it ended, and powers the guest off.
run_then_shut_down() {
    python3 "$GUEST_DIR/$1" >> /mnt/$ROLE.log 2>&1
    log "$1 ended with $?"
    shutdown_now
}

# Another release's BlueZ, where the run names one for this guest: its
# programs, patched to load that release's libraries, read-only over the
# host's, each under its own name.
eval "bluez_tree=\${${ROLE}_BLUEZ:-}"
if [ -n "$bluez_tree" ]; then
    for program in $BLUEZ_PROGRAMS; do
        mount --bind "$bluez_tree/$program" "/$program" && mount -o remount,bind,ro "/$program" \
            || log "could not mount $bluez_tree/$program"
    done
fi

hostname "$ROLE"
ln -sf /proc/self/fd /dev/fd 2>/dev/null
modprobe -d "$KERNEL_TREE" -a virtio_console bluetooth hci_uart hci_vhci af_alg algif_hash algif_skcipher ecb cmac 2>> /mnt/$ROLE.log
mkdir -p /run/dbus /tmp/bluetooth
dbus-daemon --config-file=/mnt/system-bus.conf --fork --nopidfile 2>> /mnt/$ROLE.log
