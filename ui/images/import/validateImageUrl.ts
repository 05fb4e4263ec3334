// Whether a pasted image address may be fetched: HTTPS only, and never a host
// that points back at this machine, the local network or a cloud metadata service.
export type UrlCheck =
  | { valid: true; url: string }
  | { valid: false; code: "INVALID_URL" | "INSECURE_PROTOCOL" | "PRIVATE_IP"; message: string };

// Public wildcard-DNS services that resolve any name to the address it spells.
const REBINDING_SUFFIXES = [".nip.io", ".sslip.io", ".xip.io", ".localtest.me", ".lvh.me", ".vcap.me", ".lacolhost.com", ".traefik.me"];
const METADATA_HOSTS = ["metadata.google.internal", "metadata.azure.com", "instance-data.ec2.internal"];

/** Reads a host as an IPv4 address the way URL parsers do: one 32-bit number, or four decimal or octal parts. */
export function parseIPv4(host: string): [number, number, number, number] | null {
  if (/^\d+$/.test(host)) {
    const n = Number(host);
    if (!Number.isSafeInteger(n) || n > 0xffffffff) return null;
    return [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
  }
  const parts = host.split(".");
  if (parts.length !== 4) return null;
  const bytes: number[] = [];
  for (const part of parts) {
    let value: number;
    if (/^0[0-7]+$/.test(part)) value = parseInt(part, 8);
    else if (/^\d+$/.test(part)) value = Number(part);
    else return null;
    if (value > 255) return null;
    bytes.push(value);
  }
  return bytes as [number, number, number, number];
}

function isPrivateIPv4([a, b, c, d]: readonly number[]): boolean {
  if (a === 0 && b === 0 && c === 0 && d === 0) return true;
  if (a === 127 || a === 10) return true;
  if (a === 172 && b !== undefined && b >= 16 && b <= 31) return true;
  if (a === 192 && b === 168) return true;
  return a === 169 && b === 254;
}

/** Eight groups without leading zeros, or the form as written when its last group is dotted; null when not an address. */
export function normalizeIPv6(address: string): string | null {
  if (address.includes(".")) return address;
  const halves = address.split("::");
  if (halves.length > 2) return null;
  const groupsOf = (s: string) => (s === "" ? [] : s.split(":"));
  const head = groupsOf(halves[0] ?? "");
  const tail = halves.length === 2 ? groupsOf(halves[1] ?? "") : [];
  const missing = 8 - head.length - tail.length;
  if (halves.length === 2 ? missing < 1 : missing !== 0) return null;
  const groups = [...head, ...Array<string>(halves.length === 2 ? missing : 0).fill("0"), ...tail];
  if (!groups.every((g) => /^[0-9a-f]{1,4}$/.test(g))) return null;
  return groups.map((g) => parseInt(g, 16).toString(16)).join(":");
}

function isPrivateIPv6(bracketed: string): boolean {
  const raw = bracketed.slice(1, -1).replace(/%(?:25)?[A-Za-z0-9._-]+$/, "").toLowerCase();
  const normal = normalizeIPv6(raw);
  if (normal === null) return false;
  if (raw === "::" || raw === "::1" || normal === "0:0:0:0:0:0:0:0" || normal === "0:0:0:0:0:0:0:1") return true;
  if (raw.startsWith("fe80:") || raw.startsWith("fc") || raw.startsWith("fd")) return true;
  const first = parseInt(normal.split(":")[0] ?? "", 16);
  if (first >= 0xfe80 && first <= 0xfebf) return true;
  if (first >= 0xfc00 && first <= 0xfdff) return true;
  const mapped = /^::ffff:(.+)$/.exec(raw) ?? /^0:0:0:0:0:ffff:(.+)$/.exec(normal);
  if (!mapped?.[1]) return false;
  const rest = mapped[1];
  const dotted = parseIPv4(rest);
  if (dotted) return isPrivateIPv4(dotted);
  const hex = /^([0-9a-f]{1,4}):([0-9a-f]{1,4})$/.exec(rest);
  if (!hex) return false;
  const hi = parseInt(hex[1]!, 16);
  const lo = parseInt(hex[2]!, 16);
  return isPrivateIPv4([hi >> 8, hi & 255, lo >> 8, lo & 255]);
}

export function isPrivateHost(hostname: string): boolean {
  const host = hostname.toLowerCase();
  if (host.includes("localhost") || host === "local") return true;
  if (REBINDING_SUFFIXES.some((s) => host.endsWith(s))) return true;
  if (METADATA_HOSTS.some((m) => host === m || host.endsWith(`.${m}`))) return true;
  if (host.startsWith("[") && host.endsWith("]")) return isPrivateIPv6(host);
  const v4 = parseIPv4(host);
  return v4 !== null && isPrivateIPv4(v4);
}

export function validateImageUrl(url: unknown): UrlCheck {
  if (typeof url !== "string" || url === "") return { valid: false, code: "INVALID_URL", message: "URL is required" };
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return { valid: false, code: "INVALID_URL", message: "Invalid URL format" };
  }
  if (parsed.protocol !== "https:") {
    return { valid: false, code: "INSECURE_PROTOCOL", message: `Only HTTPS URLs are allowed. Received protocol: ${parsed.protocol}` };
  }
  if (isPrivateHost(parsed.hostname)) {
    return { valid: false, code: "PRIVATE_IP", message: `URLs pointing to private/internal addresses are not allowed: ${parsed.hostname}` };
  }
  return { valid: true, url };
}
