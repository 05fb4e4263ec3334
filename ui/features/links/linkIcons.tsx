/**
 * The preview icons a link may show, in the picker's order. The id is what
 * a link stores after "icon:".
 */
import type { LucideIcon } from "lucide-react";
import {
  Paintbrush, Palette, Pencil, Ruler, SwatchBook, Camera, Image, Images, Film, Video, TreePine, Mountain, Cloud, Sun, Moon,
  Droplets, Leaf, User, Users, Heart, Star, House, Book, Headphones, Coffee, Lightbulb, Gem, Gift, Clock, Calendar, Map, Globe,
  Zap, Flame, WandSparkles, Infinity as InfinityIcon, Compass, Search, Tag, Folder, Bookmark, Link, Paperclip,
} from "lucide-react";

export interface LinkPreviewIcon {
  id: string;
  name: string;
  icon: LucideIcon;
}

const entry = (id: string, name: string, icon: LucideIcon): LinkPreviewIcon => ({ id, name, icon });

export const LINK_PREVIEW_ICONS: readonly LinkPreviewIcon[] = [
  entry("paintBrush", "Paint Brush", Paintbrush),
  entry("palette", "Palette", Palette),
  entry("pencil", "Pencil", Pencil),
  entry("ruler", "Ruler", Ruler),
  entry("swatchbook", "Swatchbook", SwatchBook),
  entry("camera", "Camera", Camera),
  entry("image", "Image", Image),
  entry("images", "Images", Images),
  entry("film", "Film", Film),
  entry("video", "Video", Video),
  entry("tree", "Tree", TreePine),
  entry("mountain", "Mountain", Mountain),
  entry("cloud", "Cloud", Cloud),
  entry("sun", "Sun", Sun),
  entry("moon", "Moon", Moon),
  entry("water", "Water", Droplets),
  entry("leaf", "Leaf", Leaf),
  entry("user", "User", User),
  entry("users", "Users", Users),
  entry("heart", "Heart", Heart),
  entry("star", "Star", Star),
  entry("home", "Home", House),
  entry("book", "Book", Book),
  entry("music", "Music", Headphones),
  entry("coffee", "Coffee", Coffee),
  entry("lightbulb", "Lightbulb", Lightbulb),
  entry("gem", "Gem", Gem),
  entry("gift", "Gift", Gift),
  entry("clock", "Clock", Clock),
  entry("calendar", "Calendar", Calendar),
  entry("map", "Map", Map),
  entry("globe", "Globe", Globe),
  entry("bolt", "Bolt", Zap),
  entry("fire", "Fire", Flame),
  entry("magic", "Magic", WandSparkles),
  entry("infinity", "Infinity", InfinityIcon),
  entry("compass", "Compass", Compass),
  entry("search", "Search", Search),
  entry("tag", "Tag", Tag),
  entry("folder", "Folder", Folder),
  entry("bookmark", "Bookmark", Bookmark),
  entry("link", "Link", Link),
  entry("paperclip", "Paperclip", Paperclip),
];

const byId = new globalThis.Map(LINK_PREVIEW_ICONS.map((i) => [i.id, i]));

export function findLinkPreviewIcon(id: string): LinkPreviewIcon | undefined {
  return byId.get(id);
}
