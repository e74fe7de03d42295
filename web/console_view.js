// The converter's console as a text terminal of the PC would show it, in an element of the page.
//
// The program writes for a terminal: the 16 PC text colours as ANSI foreground codes (30-37,
// 90-97; SGR 5 and 25 switch blinking on and off, 0 resets), ESC [ K to clear to the end of the
// row, CR to go back to the row's start (a status line is overwritten by the next) and LF to go
// down. The colour each code stands for is the program's own table (AnsiColour: PC colour
// number to ANSI code) read backwards, shown in the PC's palette.

// The PC's 16 text colours, by number: black, blue, green, cyan, red, magenta, brown, light
// grey, then their bright forms (dark grey ... white), the dark ones lightened in their hue to be
// read on black. style.css gives the classes pc0-pc15.
export const PC_PALETTE = [
    '#000000', '#5e5eff', '#00aa00', '#00aaaa', '#eb0000', '#ce00ce', '#b75b00', '#aaaaaa',
    '#757575', '#5e5eff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
];

const DEFAULT_COLOUR = 7; // a PC screen's light grey, before the program sets a colour

// The PC colour number of an ANSI foreground code: ANSI counts red, green, blue in its bits, the
// PC blue, green, red; 90-97 are the bright ones (PC bit 3).
export function pcColourOfAnsi(code) {
    const bright = code >= 90;
    const rgb = code - (bright ? 90 : 30);
    return ((rgb & 1) << 2) | (rgb & 2) | ((rgb & 4) >> 2) | (bright ? 8 : 0);
}

export class ConsoleView {
    constructor(element) {
        this.element = element;
        this.rows = [[]]; // cells { ch, colour, blink }
        this.row = 0;
        this.column = 0;
        this.colour = DEFAULT_COLOUR;
        this.blink = false;
        this.escape = null; // the escape sequence read so far, across writes
        this.decoder = new TextDecoder('utf-8');
        this.dirty = new Set();
        this.scheduled = false;
    }

    write(bytes) {
        for (const ch of this.decoder.decode(bytes, { stream: true })) this.take(ch);
        this.schedule();
    }

    take(ch) {
        if (this.escape !== null) {
            this.escape += ch;
            if (this.escape.length === 1 && ch !== '[') this.escape = null; // no CSI: dropped
            else if (this.escape.length > 1 && ch >= '@' && ch <= '~') this.perform(this.escape);
            return;
        }
        if (ch === '\x1b') {
            this.escape = '';
        } else if (ch === '\r') {
            this.column = 0;
        } else if (ch === '\n') {
            this.row++;
            this.column = 0;
            if (!this.rows[this.row]) this.rows[this.row] = [];
        } else {
            const cells = this.rows[this.row];
            while (cells.length < this.column) cells.push({ ch: ' ', colour: DEFAULT_COLOUR, blink: false });
            cells[this.column++] = { ch, colour: this.colour, blink: this.blink };
            this.dirty.add(this.row);
        }
    }

    perform(sequence) { // '[' parameters final
        this.escape = null;
        const final = sequence[sequence.length - 1];
        const parameters = sequence.slice(1, -1).split(';').map((p) => (p === '' ? 0 : Number(p)));
        if (final === 'K') {
            this.rows[this.row].length = Math.min(this.rows[this.row].length, this.column);
            this.dirty.add(this.row);
        } else if (final === 'm') {
            for (const p of parameters) {
                if (p === 0) {
                    this.colour = DEFAULT_COLOUR;
                    this.blink = false;
                } else if (p === 5) {
                    this.blink = true;
                } else if (p === 25) {
                    this.blink = false;
                } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
                    this.colour = pcColourOfAnsi(p);
                } else if (p === 39) {
                    this.colour = DEFAULT_COLOUR;
                }
            }
        }
    }

    // Draws the rows that changed, once per frame however many writes came.
    schedule() {
        if (this.scheduled) return;
        this.scheduled = true;
        requestAnimationFrame(() => this.render());
    }

    render() {
        this.scheduled = false;
        const lines = this.element.children;
        while (lines.length < this.rows.length) {
            const line = document.createElement('div');
            line.className = 'line';
            this.element.appendChild(line);
        }
        for (const row of this.dirty) {
            const line = lines[row];
            line.replaceChildren();
            let run = null;
            for (const cell of this.rows[row]) {
                const kind = `pc${cell.colour}${cell.blink ? ' blink' : ''}`;
                if (!run || run.className !== kind) {
                    run = document.createElement('span');
                    run.className = kind;
                    line.appendChild(run);
                }
                run.textContent += cell.ch;
            }
        }
        this.dirty.clear();
        this.element.scrollTop = this.element.scrollHeight;
    }

    // The rows as plain text, for tests and for copying.
    text() {
        return this.rows.map((cells) => cells.map((c) => c.ch).join('')).join('\n');
    }
}
