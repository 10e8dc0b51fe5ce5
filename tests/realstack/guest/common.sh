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
# The guest's own records (bluetoothd's log, btmon's capture) are kept in
# its memory and put in /mnt when it shuts down: a daemon that writes the
# shared folder all along can stall in a write there while the host is
# busy, and then answers nobody.
shutdown_now() {
    cp /tmp/$ROLE.bluetoothd.log /tmp/$ROLE.btsnoop /mnt/ 2>/dev/null
    sync
    echo o > /proc/sysrq-trigger
    sleep 10
}
# bluetoothd with /tmp/main.conf, and btmon recording its traffic, both
# recording under the guest's role.
start_bluetooth() {
    /usr/libexec/bluetooth/bluetoothd -n -d -f /tmp/main.conf >> /tmp/$ROLE.bluetoothd.log 2>&1 &
    btmon -w /tmp/$ROLE.btsnoop >/dev/null 2>&1 &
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
# A program that cannot be put in place ends the guest at once, said in
# $ROLE.bluez-failed: the host fails the suite with that line rather than
# run the cases on the host's BlueZ under the other release's name.
eval "bluez_tree=\${${ROLE}_BLUEZ:-}"
if [ -n "$bluez_tree" ]; then
    for program in $BLUEZ_PROGRAMS; do
        mount --bind "$bluez_tree/$program" "/$program" 2>> /mnt/$ROLE.log \
            && mount -o remount,bind,ro "/$program" 2>> /mnt/$ROLE.log \
            || { say "the $ROLE could not put $bluez_tree/$program in place of /$program" bluez-failed
                 shutdown_now; }
    done
fi
# What BlueZ this guest runs, in its daemon's own word.
say "$(/usr/libexec/bluetooth/bluetoothd --version 2>&1)" bluez-version

hostname "$ROLE"
ln -sf /proc/self/fd /dev/fd 2>/dev/null
modprobe -d "$KERNEL_TREE" -a virtio_console bluetooth hci_uart hci_vhci af_alg algif_hash algif_skcipher ecb cmac 2>> /mnt/$ROLE.log
mkdir -p /run/dbus /tmp/bluetooth
dbus-daemon --config-file=/mnt/system-bus.conf --fork --nopidfile 2>> /mnt/$ROLE.log
