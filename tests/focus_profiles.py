"""What benchrig_near and benchrig_far do, as the tests of their builds check
it: each one's three stage moves, in order, and the label of its lines."""

PROFILES = {
    "near": {
        "moves": [[500, 80, 0], [500, 80, 110], [0, 0, 0]],
        "label": "近景测试",
    },
    "far": {
        "moves": [[0, 0, 0], [0, 0, 130], [0, 0, 0]],
        "label": "远景测试",
    },
}
