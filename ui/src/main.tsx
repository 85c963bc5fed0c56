import "./styles.css";
import { bootstrap } from "./bootstrap";

bootstrap();
